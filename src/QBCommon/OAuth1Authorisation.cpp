#include "QBCommon/OAuth1Authorisation.h"

#include <exception>

#include <wx/log.h>

#include "Common/SecretMask.h"
#include "Common/UserInteraction.h"
#include "Common/gwxFileCommon.h"
#include "QBCommon/OAuth.h"
#include "QBCommon/QBLockFile.h"
#include "QBCommon/QBOnline.h"

#ifndef wxLogStatus
#define wxLogStatus wxDO_LOG_IF_ENABLED(Status)
#endif

namespace {

const int authorisationDays = 180;

// A failed token response is shown to the user with every credential in it
// masked. `step` says which token was asked for.
void ReportTokenFailure(const char* step, const std::exception& failure, const std::string& body)
{
    wxLogStatus("Authorisation failed!");
    wxLogError("%s\n", wxString::FromUTF8(failure.what()));
    std::string masked = MaskSecrets(body);
    wxLogError("%s", wxString("Failed to receive valid ") + step + " token:\n\n" + wxString::FromUTF8(masked));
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

void OAuth1Authorisation::UseStoredTokens()
{
    client.ResetSigning();
    client.consumer = std::make_unique<OAuth::Consumer>(client.consumerKey, client.consumerSecret);
    client.token = std::make_unique<OAuth::Token>(client.accessToken, client.tokenSecret);
    client.client = std::make_unique<OAuth::Client>(client.consumer.get(), client.token.get());
}

bool OAuth1Authorisation::Obtain()
{
    QBOnline& c = client;
    c.ResetSigning();
    c.consumer = std::make_unique<OAuth::Consumer>(c.consumerKey, c.consumerSecret);
    c.client = std::make_unique<OAuth::Client>(c.consumer.get(), nullptr);

    if (!c.transfer.HasHandle())
        return false;

    // Request token.
    const std::string rawRequestURL =
        c.endpoints.requestTokenURL + "?" + c.endpoints.callbackParameter + OAuth::URLEncode(c.endpoints.callbackURL);
    const std::string requestQuery = c.client->getURLQueryString(OAuth::Http::Get, rawRequestURL, std::string(), false);
    const std::string requestURL = c.endpoints.requestTokenURL + "?" + requestQuery;
    wxLogDebug("%s\n", "URL:\n" + MaskSecrets(wxString::FromUTF8(requestURL)));

    wxString response;
    int result = c.transfer.GetURLToString(wxString::FromUTF8(requestURL), response);
    if (result != 0) {
        WipeString(response);
        ReportNetworkError(c.transfer, result, c.endpoints.requestTokenURL);
        return false;
    }

    std::string body(response.utf8_str());
    WipeString(response);
    std::unique_ptr<OAuth::Token> requestToken;
    try {
        requestToken = std::make_unique<OAuth::Token>(OAuth::Token::extract(body));
    } catch (const std::exception& failure) {
        ReportTokenFailure("request", failure, body);
        WipeString(body);
        return false;
    }
    WipeString(body);

    // The user is told what happens next, and may still back out.
    const wxString& name = c.applicationName;
    const wxString notice = name +
                            " is about to open a web browser window to connect with QuickBooks Online.\n\n"
                            "When you log into QuickBooks in the browser, you will be asked to Authorise " +
                            name +
                            "\nto access your account.\n"
                            "After you have Authorised access, you will receive an acess code to copy from\n"
                            "the browser into " +
                            name + ".\n\nPlease click OK to proceed.";
    const bool proceed =
        c.interaction && c.interaction->ConfirmOkCancel("Initiating Browser Connection", c.consentReason + notice);
    wxLogStatus(wxString());
    if (!proceed)
        return false;

    wxLogStatus("Starting default browser...");
    c.interaction->OpenBrowser(
        wxString::FromUTF8(c.endpoints.authorisationPageURL + "?oauth_token=" + OAuth::URLEncode(requestToken->key())));
    c.interaction->WaitForBrowser(2000);

    wxString companyId, authorisationCode;
    if (!c.interaction->EnterAuthorisationCodes("Enter QuickBooks Authorisation Codes", companyId, authorisationCode))
        return false;

    wxLogStatus("Confirming authorisation...");
    c.realmID = companyId;
    requestToken->setVerifier(std::string(authorisationCode.utf8_str()));
    WipeString(authorisationCode);
    c.client = std::make_unique<OAuth::Client>(c.consumer.get(), requestToken.get());

    // Access token. The client must not outlive the request token it points at.
    const std::string accessQuery =
        c.client->getURLQueryString(OAuth::Http::Get, c.endpoints.accessTokenURL, std::string(), true);
    c.client.reset();
    requestToken.reset();
    const std::string accessURL = c.endpoints.accessTokenURL + "?" + accessQuery;
    wxLogDebug("%s\n", "URL:\n" + MaskSecrets(wxString::FromUTF8(accessURL)));

    result = c.transfer.GetURLToString(wxString::FromUTF8(accessURL), response);
    if (result != 0) {
        WipeString(response);
        ReportNetworkError(c.transfer, result, c.endpoints.accessTokenURL);
        return false;
    }

    body = std::string(response.utf8_str());
    WipeString(response);
    std::unique_ptr<OAuth::Token> accessTokenObject;
    try {
        accessTokenObject = std::make_unique<OAuth::Token>(OAuth::Token::extract(OAuth::ParseKeyValuePairs(body)));
    } catch (const std::exception& failure) {
        ReportTokenFailure("access", failure, body);
        WipeString(body);
        return false;
    }
    WipeString(body);

    c.accessToken = accessTokenObject->key();
    c.tokenSecret = accessTokenObject->secret();
    accessTokenObject.reset();
    c.token = std::make_unique<OAuth::Token>(c.accessToken, c.tokenSecret);
    c.client = std::make_unique<OAuth::Client>(c.consumer.get(), c.token.get());
    return true;
}

bool OAuth1Authorisation::Store(QBLockFile& file, wxString& name)
{
    return file.SaveAuthentication(name, client.realmID, client.accessToken, client.tokenSecret,
                                   client.authorisationDate);
}

bool OAuth1Authorisation::AuthoriseRequest(const std::string& url, const std::string& query, std::string& fullURL,
                                           std::string& authorization, bool post)
{
    authorization.clear();
    if (!client.client)
        return false;
    const std::string rawURL = query.empty() ? url : url + "?" + query;
    fullURL =
        url + "?" +
        client.client->getURLQueryString(post ? OAuth::Http::Post : OAuth::Http::Get, rawURL, std::string(), false);
    return true;
}

bool OAuth1Authorisation::Renew()
{
    QBOnline& c = client;
    const std::string query =
        c.client->getURLQueryString(OAuth::Http::Get, c.endpoints.reconnectURL, std::string(), false);
    if (!c.DoRequestURLFile(c.endpoints.reconnectURL, query, false)) {
        wxLogError("URL Request Failed.");
        return false;
    }
    const bool renewed = c.DecodeXMLResponse(true, &c.accessToken, &c.tokenSecret);
    c.WipeResponseFile();
    if (!renewed)
        return false;

    c.client.reset();
    c.token = std::make_unique<OAuth::Token>(c.accessToken, c.tokenSecret);
    c.client = std::make_unique<OAuth::Client>(c.consumer.get(), c.token.get());
    c.connected = true;
    return c.StoreAuthorisation();
}

bool OAuth1Authorisation::Revoke()
{
    QBOnline& c = client;
    const std::string query =
        c.client->getURLQueryString(OAuth::Http::Get, c.endpoints.disconnectURL, std::string(), false);
    if (!c.DoRequestURLFile(c.endpoints.disconnectURL, query, false)) {
        wxLogError("URL Request Failed.");
        return false;
    }
    return c.DecodeXMLResponse(false, nullptr, nullptr);
}

wxDateTime OAuth1Authorisation::AuthorisedOn() const
{
    return client.authorisationDate;
}

wxDateTime OAuth1Authorisation::AccessEnds() const
{
    return client.authorisationDate + wxDateSpan::Days(authorisationDays);
}
