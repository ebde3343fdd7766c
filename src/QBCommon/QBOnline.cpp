#include "QBCommon/QBOnline.h"

#include <cstdio>

#include <wx/crt.h>
#include <wx/app.h>
#include <wx/utils.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/xml/xml.h>

#include "Common/AppPaths.h"
#include "Common/JsonDocument.h"
#include "Common/UserInteraction.h"
#include "Common/XmlLoad.h"
#include "Common/gwxFileCommon.h"
#include "Common/wxJSONFile.h"
#include "QBCommon/CompanyName.h"
#include "QBCommon/OAuth.h"
#include "QBCommon/OAuth1Authorisation.h"
#include "QBCommon/OAuth2Authorisation.h"
#include "QBCommon/PrivateResponseFile.h"
#include "QBCommon/QBLockFile.h"

// The core has no status bar of its own; status entries travel through the
// log like every other message and the window shows them.
#ifndef wxLogStatus
#define wxLogStatus wxDO_LOG_IF_ENABLED(Status)
#endif

namespace {

// "https://host" of a URL, for messages.
wxString HostOf(const std::string& url)
{
    const size_t scheme = url.find("://");
    const size_t path = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    return wxString::FromUTF8(url.substr(0, path));
}

// A throttle at connect is waited out for at most this many pauses.
const int connectThrottleTries = 40;
const int throttlePauseMs = 1500;

wxDateTime OneYearAhead()
{
    return wxDateTime::Now() + wxDateSpan::Year();
}

// A gateway's maintenance page is no company info: its HTTP status says more
// than its contents.
wxString StatusNote(long status)
{
    return status > 0 && (status < 200 || status > 299) ? wxString::Format(" (HTTP status %ld)", status) : wxString();
}

// Said before a new consent that follows a refused stored authorisation,
// so that the browser's coming up again is no surprise.
wxString StoredAuthorisationRefused(const wxString& company)
{
    return "QuickBooks Online no longer accepts the stored authorisation of \"" + company +
           "\" (it was cancelled or has expired), so a new one is needed.\n\n";
}

} // namespace

QBOnline::QBOnline()
{
    userDataFolder = wxStandardPaths::Get().GetUserDataDir();
    EnsureFolder(userDataFolder);
    responseFile = std::make_unique<PrivateResponseFile>(userDataFolder);
    // Without a file of its own every request fails rather than write where
    // another run reads.
    responseFilePath = responseFile->GetPath();
    if (responseFilePath.empty())
        wxLogError("Cannot create a response file in:\n%s", userDataFolder);
    applicationName = wxTheApp ? wxTheApp->GetAppName() : wxString("Quillvault");
    authorisationDate = OneYearAhead();
    endpoints = Endpoints::FromSettings();
}

QBOnline::~QBOnline()
{
    Disconnect();
    // Published as "response.txt" now that no request of ours is left.
    responseFile.reset();
}

void QBOnline::ResetSigning()
{
    // The client points at the other two, so it goes first.
    client.reset();
    token.reset();
    consumer.reset();
}

void QBOnline::Disconnect()
{
    connected = false;
    authorisationDate = OneYearAhead();
    WipeString(accessToken);
    WipeString(tokenSecret);
    WipeString(consumerKey);
    WipeString(consumerSecret);
    WipeString(realmID);
    WipeString(companyName);
    authorisation.reset();
    ResetSigning();
}

bool QBOnline::Connect(QBLockFile* file, wxString key, wxString secret)
{
    lockFile = file;
    renewalUnstored = false;
    serviceTrouble = false;
    if (connected)
        Disconnect();
    if (!lockFile) {
        Disconnect();
        WipeString(key);
        WipeString(secret);
        return false;
    }

    consumerKey = std::string(key.mb_str());
    consumerSecret = std::string(secret.mb_str());
    companyName.clear();

    if (!lockFile->IsLoaded())
        lockFile->Load(key);
    WipeString(key);
    WipeString(secret);

    int choice = -1;
    if (lockFile->IsLoaded()) {
        wxLogStatus("Choosing company...");
        choice = lockFile->ChooseCompany(companyName);
    } else {
        wxLogError("Failed to load QB file.");
    }
    wxLogStatus(wxString());

    if (choice < 0) {
        wxLogStatus("Cancelled");
        return false;
    }

    connecting = true;
    if (choice == 0) {
        wxLogStatus("New Authorisation...");
        connected = GetAuthorised();
    } else if (!UseStoredAuthorisation()) {
        wxLogStatus("Authentication expired - need to re-Authorise!");
        connected = false;
        consentReason = StoredAuthorisationRefused(companyName);
        connected = GetAuthorised();
        consentReason.clear();
    } else {
        wxLogStatus("Connecting...");
        connected = true;

        wxString received;
        bool answered = GetCompanyInfo(received, false, false);
        ConnectFault fault = answered ? ConnectFault::NotAnswering : ClassifyConnectFault(received);
        // A throttle is waited out as a backup waits it out, within reason.
        for (int tries = 0; !answered && fault == ConnectFault::Throttled && tries < connectThrottleTries; ++tries) {
            wxLogStatus("Throttled by QuickBooks, waiting...");
            wxMilliSleep(throttlePauseMs);
            received.clear();
            answered = GetCompanyInfo(received, false, false);
            fault = answered ? ConnectFault::NotAnswering : ClassifyConnectFault(received);
        }
        if (answered) {
            if (!SameCompanyName(received, companyName, realmID)) {
                const wxString text = "Company name mismatch!\n\nExpected: " + companyName + "\nReceived: " + received +
                                      "\nDo you want to accept and save the new name?\n";
                if (interaction && interaction->AskYesNo("Company Name Change", text)) {
                    companyName = CompanyNameAsStored(received, realmID);
                    if (lockFile->IsLoaded())
                        authorisation->Store(*lockFile, companyName);
                }
            }
        } else {
            wxLog::FlushActive();
            connected = false;
            // The refused access token was renewed, but the renewal could not
            // be stored: a new consent would meet the same file.
            if ((fault == ConnectFault::Authentication || fault == ConnectFault::Network) && RenewalUnstored()) {
                renewalUnstored = true; // told after the client lets go of the authorisation
                connecting = false;
                Disconnect();
                return false;
            }
            if (fault == ConnectFault::Authentication) {
                wxLogStatus("Authentication failed - need to re-Authorise!");
                consentReason = StoredAuthorisationRefused(companyName);
                connected = GetAuthorised();
                consentReason.clear();
            } else {
                serviceTrouble = fault != ConnectFault::NotAllowed && !RenewalUnstored();
                if (fault == ConnectFault::NotAllowed) {
                    wxLogStatus("QuickBooks Online refused access to the company.");
                    wxLogError("QuickBooks Online does not let Quillvault reach company ID %s "
                               "(ApplicationAuthorizationFailed). The company may belong to the service's other "
                               "environment (sandbox or production) than the one this program reaches (%s), or the "
                               "app's access to it may have ended. Nothing was changed.",
                               realmID, HostOf(endpoints.dataBaseURL));
                } else if (fault != ConnectFault::Network) {
                    // Nothing says the authorisation is gone: it stays as it is.
                    const long status = transfer.GetResponseCode();
                    wxLogStatus("QuickBooks Online is not answering properly.");
                    wxLogError("QuickBooks Online is not answering properly (%s): nothing was changed; please try "
                               "again later.",
                               status > 0 ? wxString::Format("HTTP status %ld", status) : wxString("no HTTP status"));
                }
                connecting = false;
                Disconnect();
                return false;
            }
        }
    }
    connecting = false;

    if (connected) {
        wxLogStatus("Connected.");
        return true;
    }
    // Told after the client lets go of the authorisation.
    serviceTrouble = ServiceTrouble();
    Disconnect();
    return false;
}

bool QBOnline::UseStoredAuthorisation()
{
    OAuth2Record record;
    switch (lockFile->LoadOAuth2Authentication(companyName, record)) {
    case QBLockFile::RecordKind::OAuth2: {
        if (!record.Usable())
            return false;
        realmID = record.companyId;
        authorisationDate = record.authorised;
        auto oauth2 = std::make_unique<OAuth2Authorisation>(*this);
        oauth2->UseRecord(record);
        authorisation = std::move(oauth2);
        return true;
    }
    case QBLockFile::RecordKind::OAuth1: {
        if (!lockFile->LoadAuthentication(companyName, realmID, accessToken, tokenSecret, authorisationDate))
            return false;
        auto oauth1 = std::make_unique<OAuth1Authorisation>(*this);
        oauth1->UseStoredTokens();
        authorisation = std::move(oauth1);
        return true;
    }
    default:
        return false;
    }
}

QBOnline::ConnectFault QBOnline::ClassifyConnectFault(const wxString& received) const
{
    if (received == "Network Error")
        return authorisation && authorisation->Lost() ? ConnectFault::Authentication : ConnectFault::Network;
    const long status = transfer.GetResponseCode();
    // The head of the answer tells a throttle or an authentication fault
    // apart when the status alone does not.
    std::string head;
    if (FILE* file = wxFopen(responseFilePath, "rb")) {
        char buffer[2048];
        head.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    if (status == 401 || head.find("AuthenticationFailed") != std::string::npos ||
        head.find("invalid_token") != std::string::npos)
        return ConnectFault::Authentication;
    if (status == 429 || head.find("ThrottleExceeded") != std::string::npos ||
        head.find("code=\"3001\"") != std::string::npos || head.find("\"code\":\"3001\"") != std::string::npos)
        return ConnectFault::Throttled;
    // The token is good, but not for this company at this host: the company
    // lives in the service's other environment, or the app may no longer
    // reach it. Authorising again here does not change that.
    if (status == 403 &&
        (head.find("ApplicationAuthorizationFailed") != std::string::npos ||
         head.find("code=\"3100\"") != std::string::npos || head.find("\"code\":\"3100\"") != std::string::npos))
        return ConnectFault::NotAllowed;
    return ConnectFault::NotAnswering;
}

AuthProtocol QBOnline::GetProtocol() const
{
    return authorisation ? authorisation->Protocol() : endpoints.newAuthorisations;
}

wxDateTime QBOnline::GetAccessEnds() const
{
    return connected && authorisation ? authorisation->AccessEnds() : wxDateTime();
}

bool QBOnline::AuthorisationLost() const
{
    return authorisation && authorisation->Lost();
}

bool QBOnline::RenewalUnstored() const
{
    return renewalUnstored || (authorisation && authorisation->RenewalUnstored());
}

bool QBOnline::ServiceTrouble() const
{
    return serviceTrouble || (authorisation && authorisation->ServiceTrouble());
}

int QBOnline::GetAuthorisationAge() const
{
    if (!connected || !authorisation)
        return -1;
    return AuthorisationAgeDays(authorisation->AuthorisedOn());
}

bool QBOnline::GetCompanyInfo(wxString& name, bool report, bool json)
{
    throttled = false;
    if (!connected || !Authorisation()) {
        if (report)
            wxLogError("Not connected to QuickBooks Online!");
        return false;
    }

    const std::string realm = RealmForURL();
    const std::string url = endpoints.dataBaseURL + realm + "/companyinfo/" + realm;
    if (!RequestData(url, std::string(), json)) {
        name = "Network Error";
        return false;
    }

    const long code = transfer.GetResponseCode();
    const wxString status = StatusNote(code);
    if (!CheckFormat(false, report, json)) {
        if (report && !throttled)
            wxLogError("CompanyInfo: Invalid format.%s", status);
        return false;
    }

    bool read;
    if (json) {
        JsonDocument document;
        if (!wxJSONFile::LoadFromFile(wxFileName(responseFilePath), document)) {
            if (report)
                wxLogError("CompanyInfo: Invalid JSON format.%s", status);
            return false;
        }
        read = ReadCompanyName(document.Root(), name);
    } else {
        wxXmlDocument document;
        // The parser's own complaints would come on top of ours.
        if (!LoadXmlFile(document, responseFilePath, true) || !document.GetRoot()) {
            if (report)
                wxLogError("CompanyInfo: Invalid XML format.%s", status);
            return false;
        }
        read = ReadCompanyName(document, name);
    }
    if (!read && !status.empty())
        wxLogError("CompanyInfo: the service answered with HTTP status %ld.", code);
    return read;
}

bool QBOnline::ReadCompanyName(const wxXmlDocument& doc, wxString& name)
{
    name.clear();
    const wxXmlNode* root = doc.GetRoot();
    if (!root) {
        wxLogError("CompanyInfo: Invalid XML format.");
        return false;
    }
    if (root->GetName() != "IntuitResponse") {
        wxLogError("CompanyInfo: XML file is not valid IntuitResponse.");
        return false;
    }
    const wxXmlNode* info = root->GetChildren();
    if (!info || info->GetName() != "CompanyInfo") {
        wxLogError("CompanyInfo: XML IntuitResponse is not CompanyInfo.");
        return false;
    }
    bool found = false;
    for (const wxXmlNode* child = info->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == "CompanyName") {
            name = child->GetNodeContent();
            found = true;
        }
    }
    if (!found) {
        wxLogError("CompanyInfo: CompanyName field not found in CompanyInfo XML file.");
        return false;
    }
    return true;
}

bool QBOnline::ReadCompanyName(simdjson::dom::element value, wxString& name)
{
    name.clear();
    if (value.type() != simdjson::dom::element_type::OBJECT) {
        wxLogError("CompanyInfo: Invalid JSON format.");
        return false;
    }
    simdjson::dom::element info;
    if (!JsonMember(value, "CompanyInfo", info)) {
        wxLogError("CompanyInfo: JSON Response is not CompanyInfo.");
        return false;
    }
    simdjson::dom::element member;
    if (!JsonMember(info, "CompanyName", member)) {
        wxLogError("CompanyInfo: CompanyName field not found in CompanyInfo JSON file.");
        return false;
    }
    // An empty text is the company's own (blank) name, which is stored
    // under a placeholder; null or another kind of value is no name.
    name = JsonValueText(member);
    if (member.is_string())
        return true;
    if (name.empty() || name == "null") {
        wxLogError("CompanyInfo: CompanyName value invalid.");
        return false;
    }
    return true;
}

std::string QBOnline::RealmForURL() const
{
    // The realm ID is typed in by the user; encoded, it can only ever be one
    // path segment. Real IDs are digits and pass unchanged.
    return OAuth::URLEncode(std::string(realmID.utf8_str()));
}
