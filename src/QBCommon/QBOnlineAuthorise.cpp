#include "QBCommon/QBOnline.h"

#include <cstdio>
#include <exception>

#include <wx/log.h>
#include <wx/xml/xml.h>

#include "Common/UserInteraction.h"
#include "Common/gwxFileCommon.h"
#include "QBCommon/OAuth.h"
#include "QBCommon/QBLockFile.h"

#ifndef wxLogStatus
#define wxLogStatus wxDO_LOG_IF_ENABLED(Status)
#endif

namespace {

// A failed token response is shown to the user, but a secret it may still
// carry must not reach the log: every value that follows the name
// oauth_token_secret (form pair, JSON member, XML-ish text) is replaced.
std::string MaskTokenSecrets(std::string body)
{
    static const std::string name = "oauth_token_secret";
    static const std::string mask = "****";
    size_t at = 0;
    while ((at = body.find(name, at)) != std::string::npos) {
        size_t start = at + name.size();
        while (start < body.size() && (body[start] == '"' || body[start] == '\'' || body[start] == ':' ||
                                       body[start] == '=' || body[start] == ' ' || body[start] == '\t'))
            ++start;
        size_t end = start;
        while (end < body.size() && std::string("&\"',;}<> \t\r\n").find(body[end]) == std::string::npos)
            ++end;
        if (end > start) {
            for (size_t i = start; i < end; ++i)
                body[i] = ' ';
            body.replace(start, end - start, mask);
        }
        at = start + (end > start ? mask.size() : 0);
    }
    return body;
}

void ReportTokenFailure(const std::exception& failure, const std::string& body)
{
    wxLogStatus("Authorisation failed!");
    wxLogError("%s\n", wxString::FromUTF8(failure.what()));
    std::string masked = MaskTokenSecrets(body);
    wxLogError("%s", "Failed to receive valid access token:\n\n" + wxString::FromUTF8(masked));
    WipeString(masked);
}

void ReportNetworkError(const EasyCurl& transfer, int result, const std::string& url)
{
    wxLogStatus("Network Error!");
    wxString text = "Network Error: ";
    if (result > 0)
        text += transfer.GetErrorText(result);
    text += "\n" + wxString::FromUTF8(url);
    wxLogError("%s", text);
}

} // namespace

bool QBOnline::GetAuthorised()
{
    ResetSigning();
    consumer = std::make_unique<OAuth::Consumer>(consumerKey, consumerSecret);
    client = std::make_unique<OAuth::Client>(consumer.get(), nullptr);

    if (!transfer.HasHandle())
        return false;

    // Request token.
    const std::string rawRequestURL =
        endpoints.requestTokenURL + "?" + endpoints.callbackParameter + OAuth::URLEncode(endpoints.callbackURL);
    const std::string requestQuery = client->getURLQueryString(OAuth::Http::Get, rawRequestURL, std::string(), false);
    const std::string requestURL = endpoints.requestTokenURL + "?" + requestQuery;
    wxLogDebug("%s\n", "URL:\n" + wxString::FromUTF8(requestURL));

    wxString response;
    int result = transfer.GetURLToString(wxString::FromUTF8(requestURL), response);
    if (result != 0) {
        WipeString(response);
        ReportNetworkError(transfer, result, endpoints.requestTokenURL);
        return false;
    }

    std::string body(response.utf8_str());
    WipeString(response);
    std::unique_ptr<OAuth::Token> requestToken;
    try {
        requestToken = std::make_unique<OAuth::Token>(OAuth::Token::extract(body));
    } catch (const std::exception& failure) {
        ReportTokenFailure(failure, body);
        WipeString(body);
        return false;
    }
    WipeString(body);

    // The user is told what happens next, and may still back out.
    const wxString notice = applicationName +
                            " is about to open a web browser window to connect with QuickBooks Online.\n\n"
                            "When you log into QuickBooks in the browser, you will be asked to Authorise " +
                            applicationName +
                            "\nto access your account.\n"
                            "After you have Authorised access, you will receive an acess code to copy from\n"
                            "the browser into " +
                            applicationName + ".\n\nPlease click OK to proceed.";
    const bool proceed = interaction && interaction->ConfirmOkCancel("Initiating Browser Connection", notice);
    wxLogStatus(wxString());
    if (!proceed)
        return false;

    wxLogStatus("Starting default browser...");
    interaction->OpenBrowser(
        wxString::FromUTF8(endpoints.authorisationPageURL + "?oauth_token=" + OAuth::URLEncode(requestToken->key())));
    interaction->WaitForBrowser(2000);

    wxString companyId, authorisationCode;
    if (!interaction->EnterAuthorisationCodes("Enter QuickBooks Authorisation Codes", companyId, authorisationCode))
        return false;

    wxLogStatus("Confirming authorisation...");
    realmID = companyId;
    requestToken->setVerifier(std::string(authorisationCode.utf8_str()));
    WipeString(authorisationCode);
    client = std::make_unique<OAuth::Client>(consumer.get(), requestToken.get());

    // Access token. The client must not outlive the request token it points at.
    const std::string accessQuery =
        client->getURLQueryString(OAuth::Http::Get, endpoints.accessTokenURL, std::string(), true);
    client.reset();
    requestToken.reset();
    const std::string accessURL = endpoints.accessTokenURL + "?" + accessQuery;
    wxLogDebug("%s\n", "URL:\n" + wxString::FromUTF8(accessURL));

    result = transfer.GetURLToString(wxString::FromUTF8(accessURL), response);
    if (result != 0) {
        WipeString(response);
        ReportNetworkError(transfer, result, endpoints.accessTokenURL);
        return false;
    }

    body = std::string(response.utf8_str());
    WipeString(response);
    std::unique_ptr<OAuth::Token> accessTokenObject;
    try {
        accessTokenObject = std::make_unique<OAuth::Token>(OAuth::Token::extract(OAuth::ParseKeyValuePairs(body)));
    } catch (const std::exception& failure) {
        ReportTokenFailure(failure, body);
        WipeString(body);
        return false;
    }
    WipeString(body);

    accessToken = accessTokenObject->key();
    tokenSecret = accessTokenObject->secret();
    accessTokenObject.reset();
    token = std::make_unique<OAuth::Token>(accessToken, tokenSecret);
    client = std::make_unique<OAuth::Client>(consumer.get(), token.get());

    wxLogStatus("Connecting...");
    connected = true;
    if (!GetCompanyInfo(companyName, true, false)) {
        wxLogStatus("Authentication failed!");
        wxLogError("Authentication failed!");
        connected = false;
        Disconnect();
        return false;
    }

    return StoreAuthorisation();
}

bool QBOnline::DeAuthorise()
{
    if (!connected || !client) {
        wxLogError("Not connected to QuickBooks.");
        return false;
    }
    const std::string query =
        client->getURLQueryString(OAuth::Http::Get, endpoints.disconnectURL, std::string(), false);
    if (!DoRequestURLFile(endpoints.disconnectURL, query, false)) {
        wxLogError("URL Request Failed.");
        return false;
    }
    const bool done = DecodeXMLResponse(false, nullptr, nullptr);
    if (done)
        Disconnect();
    return done;
}

bool QBOnline::ReAuthorise()
{
    if (!connected || !client) {
        wxLogError("Not connected to QuickBooks.");
        return false;
    }
    const std::string query = client->getURLQueryString(OAuth::Http::Get, endpoints.reconnectURL, std::string(), false);
    if (!DoRequestURLFile(endpoints.reconnectURL, query, false)) {
        wxLogError("URL Request Failed.");
        return false;
    }
    const bool renewed = DecodeXMLResponse(true, &accessToken, &tokenSecret);
    WipeResponseFile();
    if (!renewed)
        return false;

    client.reset();
    token = std::make_unique<OAuth::Token>(accessToken, tokenSecret);
    client = std::make_unique<OAuth::Client>(consumer.get(), token.get());
    connected = true;

    return StoreAuthorisation();
}

bool QBOnline::StoreAuthorisation()
{
    if (!lockFile || !lockFile->IsLoaded()) {
        wxLogError("QB file not ready");
        connected = false;
        Disconnect();
        return false;
    }

    authorisationDate = wxDateTime::Now();
    if (lockFile->SaveAuthentication(companyName, realmID, accessToken, tokenSecret, authorisationDate))
        return true;

    connected = false;
    Disconnect();
    wxLogError("Error saving authorisation.");
    return false;
}

void QBOnline::WipeResponseFile()
{
    // A renewal answer carries the new token secret; it is not left on disk.
    FILE* file = std::fopen(responseFilePath.fn_str(), "r+b");
    if (!file)
        return;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        std::rewind(file);
        for (long i = 0; i < size; ++i)
            std::fputc(' ', file);
    }
    std::fclose(file);
    if (FILE* emptied = std::fopen(responseFilePath.fn_str(), "wb"))
        std::fclose(emptied);
}

bool QBOnline::DecodeXMLResponse(bool renewal, std::string* newToken, std::string* newSecret)
{
    wxXmlDocument document;
    bool loaded;
    {
        // The parser's own complaints would come on top of ours.
        wxLogNull quiet;
        loaded = document.Load(responseFilePath, "UTF-8") && document.GetRoot();
    }
    if (!loaded) {
        wxLogError("Invalid XML format.");
        return false;
    }
    const wxXmlNode* root = document.GetRoot();
    if (renewal && root->GetName() != "ReconnectResponse") {
        wxLogError("XML file is not valid ReconnectResponse.");
        return false;
    }
    if (!renewal && root->GetName() != "PlatformResponse") {
        wxLogError("XML file is not valid PlatformResponse.");
        return false;
    }

    wxString code, message;
    std::string tokenText, secretText;
    for (const wxXmlNode* child = root->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        const wxString& name = child->GetName();
        if (name == "ErrorCode") {
            code = child->GetNodeContent();
        } else if (name == "ErrorMessage") {
            message = child->GetNodeContent();
        } else if (name == "OAuthToken" || name == "OAuthTokenSecret") {
            wxString content = child->GetNodeContent();
            std::string& target = name == "OAuthToken" ? tokenText : secretText;
            WipeString(target);
            target = std::string(content.utf8_str());
            WipeString(content);
        }
    }

    bool success = false;
    if (code == "0") {
        if (renewal) {
            if (newToken)
                *newToken = tokenText;
            if (newSecret)
                *newSecret = secretText;
        }
        success = true;
    } else {
        wxLogError("Error Code:%s\n%s\n", code, message);
    }
    WipeString(tokenText);
    WipeString(secretText);
    return success;
}
