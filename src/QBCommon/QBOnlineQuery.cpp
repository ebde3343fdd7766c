#include "QBCommon/QBOnline.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include <wx/crt.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "Common/CurlLibrary.h"
#include "Common/FileBytes.h"
#include "Common/JsonDocument.h"
#include "Common/SecretMask.h"
#include "Common/XmlLoad.h"
#include "Common/gwxFileCommon.h"
#include "QBCommon/CompanyAuthorisation.h"
#include "QBCommon/OAuth.h"

#ifndef wxLogStatus
#define wxLogStatus wxDO_LOG_IF_ENABLED(Status)
#endif

bool QBOnline::GetQueryToFile(const wxString& query, bool json)
{
    throttled = false;
    if (!connected || !Authorisation()) {
        wxLogError("Not connected to QuickBooks Online!");
        return false;
    }

    const std::string queryText(query.utf8_str());
    const std::string url = endpoints.dataBaseURL + RealmForURL() + "/query";
    if (!RequestData(url, endpoints.queryParameter + OAuth::URLEncode(queryText), json))
        return false;
    return CheckFormat(true, true, json);
}

namespace {

const long resubmitPauseSeconds = 2;

// The service asks for a request that met its own failure (HTTP 500 and the
// like) to be sent once more; a connection that broke before the answer was
// whole is as likely to be a passing fault. A time limit that ran out is not
// one: the request would wait as long again.
bool PassingFault(int result, long status)
{
    switch (result) {
    case 0:
        return status >= 500 && status <= 599;
    case CURLE_COULDNT_CONNECT:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return true;
    default:
        return false;
    }
}

} // namespace

bool QBOnline::RequestData(const std::string& url, const std::string& query, bool json, const RequestBody* body,
                           bool reads)
{
    bool renewed = false;
    bool resubmitted = false;
    for (;;) {
        std::string fullURL;
        std::string authorization;
        CompanyAuthorisation* const shared = Authorisation();
        {
            std::lock_guard<std::recursive_mutex> lock(Owner().authorisationLock);
            if (!shared || !shared->AuthoriseRequest(url, query, fullURL, authorization, body != nullptr))
                return false;
        }
        // The service meters reads; writes are not metered.
        if (!body || reads)
            ++Owner().dataReads;
        int result = 0;
        const bool sent = Transfer(fullURL, authorization, json, fullURL, !resubmitted, &result, body);
        WipeString(authorization);
        const long status = sent ? transfer.GetResponseCode() : 0;
        if (!resubmitted && !transfer.WasCancelled() && PassingFault(result, status)) {
            resubmitted = true;
            // A detail for whoever looks into a slow run: a run's status
            // entries reach the window only after the run.
            wxLogVerbose("QuickBooks Online did not answer properly; asking again.");
            transfer.WaitUntil([] { return false; }, resubmitPauseSeconds);
            if (!transfer.WasCancelled())
                continue;
            wxLogStatus("Cancelled");
            return false;
        }
        if (!sent)
            return false;
        // An access token that ran out in the middle of a run is renewed and
        // the request repeated, once.
        if (renewed || status != 401)
            return true;
        std::lock_guard<std::recursive_mutex> lock(Owner().authorisationLock);
        if (!shared->RecoverFromRefusal())
            // The refusal's body says nothing the renewal has not said: the
            // authorisation is gone, or the service failed to renew it.
            return !shared->Lost() && !shared->ServiceTrouble();
        renewed = true;
    }
}

bool QBOnline::DoRequestURLFile(const std::string& url, const std::string& signedQuery, bool json)
{
    return DoRequestURLFile(url + "?" + signedQuery, std::string(), json, url + "\n?" + signedQuery);
}

bool QBOnline::DoRequestURLFile(const std::string& fullURL, const std::string& authorization, bool json,
                                const std::string& shownURL, bool quietOnPassingFault, int* outcome)
{
    return Transfer(fullURL, authorization, json, shownURL, quietOnPassingFault, outcome, nullptr);
}

bool QBOnline::Transfer(const std::string& fullURL, const std::string& authorization, bool json,
                        const std::string& shownURL, bool quietOnPassingFault, int* outcome, const RequestBody* body)
{
    wxLogDebug("%s\n", "URL:\n" + MaskSecrets(wxString::FromUTF8(fullURL)));

    const wxString accept = json ? "application/json" : "";
    const int result = body ? transfer.PostToFile(wxString::FromUTF8(fullURL), body->contentType, body->bytes,
                                                  responseFilePath, accept, authorization)
                            : transfer.GetURLToFile(wxString::FromUTF8(fullURL), responseFilePath, accept,
                                                    authorization, -1, transfer.GetLimits().pageSeconds);
    if (outcome)
        *outcome = result;
    if (result != 0 && transfer.WasCancelled()) {
        wxLogStatus("Cancelled"); // the user's wish, not a failure
        return false;
    }
    if (result != 0 && quietOnPassingFault && PassingFault(result, 0))
        return false;
    if (result != 0) {
        wxLogStatus("Network Error!");
        wxString text = "Network Error: ";
        if (result > 0)
            text += transfer.GetErrorText(result);
        else if (transfer.GetFileError() != 0)
            text += wxString::Format("cannot write the response file (%s):\n%s",
                                     wxSysErrorMsgStr(transfer.GetFileError()), responseFilePath);
        else
            text += transfer.GetErrorText(result);
        text += "\n" + MaskSecrets(wxString::FromUTF8(shownURL));
        wxLogError("%s", text);
        return false;
    }
    return true;
}

namespace {

// The response file, closed on every way out.
class ResponseFile {
public:
    explicit ResponseFile(const wxString& path) : file(wxFopen(path, "rb")) {}
    ~ResponseFile() { Close(); }
    ResponseFile(const ResponseFile&) = delete;
    ResponseFile& operator=(const ResponseFile&) = delete;

    bool IsOpen() const { return file != nullptr; }
    size_t Read(char* buffer, size_t size) { return std::fread(buffer, 1, size, file); }
    bool AtEnd() const { return std::feof(file) != 0; }
    void Close()
    {
        if (file)
            std::fclose(file);
        file = nullptr;
    }

private:
    FILE* file;
};

// The HTTP status of an answer that is not the service's own, such as a
// gateway's maintenance page: it says more than the page's contents.
wxString StatusNote(long status)
{
    return status >= 400 ? wxString::Format(" (HTTP status %ld)", status) : wxString();
}

void ReportInvalidContents(const wxString& text, long status)
{
    wxLogError("Invalid response contents%s:\n%s", StatusNote(status), text);
    wxLogError("Invalid Response File Format");
}

} // namespace

bool QBOnline::CheckFormat(bool query, bool report, bool json)
{
    return CheckAnswer(query ? "QueryResponse" : "CompanyInfo", report, json);
}

bool QBOnline::CheckAnswer(const wxString& expected, bool report, bool json)
{
    throttled = false;
    ResponseFile file(responseFilePath);
    if (!file.IsOpen()) {
        if (report)
            OpenFailedMessage(responseFilePath);
        return false;
    }

    // Only the head of the body is looked at; one character per byte, so that
    // the text never has fewer characters than bytes were read.
    char head[200];
    const size_t got = file.Read(head, sizeof head);
    if (got == 0) {
        if (report) {
            if (file.AtEnd())
                wxLogError("Empty response file.");
            else
                wxLogError("Error reading file:\n%s", responseFilePath);
        }
        return false;
    }
    const wxString text(head, wxConvISO8859_1, got);
    const wxUniChar first = text[0];
    if (first == (json ? '{' : '<') && text.Find(expected) != wxNOT_FOUND)
        return true;
    if (!report)
        return false;
    // The status says throttling whatever form the body takes: XML, either
    // of the service's JSON forms, or none.
    if (transfer.GetResponseCode() == 429) {
        throttled = true;
        return false;
    }
    file.Close();
    if (first == '<')
        DecodeXMLErrorMessage();
    else if (json && first == '{')
        DecodeJSONErrorMessage();
    else
        ReportInvalidContents(text, transfer.GetResponseCode());
    return false;
}

namespace {

// A member by its name as the service writes it: the data layer capitalises
// its fault's members ("Fault", "Error", "Message"), the authentication layer
// does not.
bool FaultMember(simdjson::dom::element value, std::string_view name, simdjson::dom::element& member)
{
    if (JsonMember(value, name, member))
        return true;
    std::string lower(name);
    lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
    return JsonMember(value, lower, member);
}

wxString FaultText(simdjson::dom::element value, std::string_view name)
{
    simdjson::dom::element member;
    return FaultMember(value, name, member) ? JsonValueText(member) : wxString();
}

} // namespace

void QBOnline::DecodeJSONErrorMessage()
{
    throttled = false;
    std::string bytes;
    JsonDocument document;
    std::string error;
    simdjson::dom::element fault, errors;
    // A fault is a few hundred bytes; a page whose head did not show what
    // was asked for is not parsed whole only to be reported.
    const size_t kMaxFaultBytes = 65536;
    if (!ReadFileBytes(responseFilePath, bytes) || bytes.size() > kMaxFaultBytes || !document.Parse(bytes, error) ||
        !FaultMember(document.Root(), "Fault", fault)) {
        wxLogError("Unexpected JSON response file format");
        return;
    }
    wxString code, message, detail;
    if (FaultMember(fault, "Error", errors) && errors.is_array() && errors.get_array().size() > 0) {
        const simdjson::dom::element first = errors.get_array().at(0).value_unsafe();
        code = FaultText(first, "code");
        message = FaultText(first, "Message");
        detail = FaultText(first, "Detail");
    }
    if (code == "3001" || message.Contains("ThrottleExceeded")) {
        throttled = true;
        return;
    }
    wxLogError("Unexpected JSON response file format");
    wxLogError("Intuit Fault:%s, Error Code:%s\n%s\n%s\n", FaultText(fault, "type"), code, message, detail);
}

void QBOnline::DecodeXMLErrorMessage()
{
    throttled = false;
    wxXmlDocument document;
    // The parser's own complaints would come on top of ours.
    const bool loaded = LoadXmlFile(document, responseFilePath, true) && document.GetRoot();
    const wxString status = StatusNote(transfer.GetResponseCode());
    if (!loaded) {
        wxLogError("%s", status.empty() ? wxString("Invalid XML format.") : "Invalid XML format" + status + ".");
        return;
    }
    const wxXmlNode* root = document.GetRoot();
    if (root->GetName() != "IntuitResponse") {
        wxLogError("%s", status.empty() ? wxString("XML file is not valid IntuitResponse.")
                                        : "XML file is not valid IntuitResponse" + status + ".");
        return;
    }

    for (const wxXmlNode* child = root->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE || child->GetName() != "Fault")
            continue;
        const wxString type = child->GetAttribute("type");
        wxString code, message, detail;
        bool decoded = false;
        for (const wxXmlNode* error = child->GetChildren(); error; error = error->GetNext()) {
            if (error->GetType() != wxXML_ELEMENT_NODE || error->GetName() != "Error")
                continue;
            code = error->GetAttribute("code");
            int taken = 0;
            for (const wxXmlNode* part = error->GetChildren(); part && taken < 2; part = part->GetNext()) {
                if (part->GetType() != wxXML_ELEMENT_NODE)
                    continue;
                if (part->GetName() == "Message") {
                    message = part->GetNodeContent();
                    ++taken;
                } else if (part->GetName() == "Detail") {
                    detail = part->GetNodeContent();
                    ++taken;
                }
            }
            decoded = true;
            break;
        }
        if (code == "3001" || message.Contains("ThrottleExceeded"))
            throttled = true;
        else
            wxLogError("Intuit Fault:%s, Error Code:%s\n%s\n%s\n", type, code, message, detail);
        if (decoded)
            return;
    }
    wxLogError("Unable to decipher Intuit response.");
}
