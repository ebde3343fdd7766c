#include "QBCommon/OAuth2Authorisation.h"

#include <atomic>
#include <thread>

#include <cryptopp/hex.h>
#include <cryptopp/osrng.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "BuildSettings.h"
#include "Common/FileLock.h"
#include "Common/UserInteraction.h"
#include "Common/gwxFileCommon.h"
#include "QBCommon/LoopbackRedirect.h"
#include "QBCommon/OAuth.h"
#include "QBCommon/OAuth2Tokens.h"
#include "QBCommon/QBLockFile.h"
#include "QBCommon/QBOnline.h"

#ifndef wxLogStatus
#define wxLogStatus wxDO_LOG_IF_ENABLED(Status)
#endif

namespace {

const char* const scope = "com.intuit.quickbooks.accounting";
// The service ignores minor versions below this one.
const char* const minorVersion = "minorversion=75";
// An access token with less time than this left is renewed before a request.
const int refreshMarginSeconds = 5 * 60;
// The service ends every grant this long after the consent.
const int grantYears = 5;
// Longer than a renewal may take within the transfer limits.
const long renewalTurnSeconds = 180;
// Room the credential file must have for a renewed record (a line with two
// tokens of the service's size, with plenty to spare).
const size_t renewalRoomBytes = 8 * 1024;
// A renewal the file could not take is stored again this often.
const long storeRetrySeconds = 30;
// How long the loopback waits for the browser before it gives up.
const int loopbackWaitSeconds = 10 * 60;

std::string NewState()
{
    CryptoPP::AutoSeededRandomPool rng;
    CryptoPP::byte bytes[16];
    rng.GenerateBlock(bytes, sizeof bytes);
    std::string state;
    CryptoPP::StringSource(bytes, sizeof bytes, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(state), false));
    return state;
}

wxDateTime SecondsAhead(long seconds)
{
    return wxDateTime::Now() + wxTimeSpan::Seconds(seconds);
}

void FillRecord(OAuth2Record& record, TokenGrant& grant)
{
    WipeString(record.accessToken);
    WipeString(record.refreshToken);
    record.accessToken.swap(grant.accessToken);
    record.refreshToken.swap(grant.refreshToken);
    record.accessExpires = SecondsAhead(grant.expiresIn);
    record.refreshExpires = SecondsAhead(grant.refreshExpiresIn);
    // No grant outlives five years from the consent, whatever a renewal's
    // answer says of its own refresh token.
    if (record.authorised.IsValid()) {
        const wxDateTime last = record.authorised + wxDateSpan::Years(grantYears);
        if (record.refreshExpires > last)
            record.refreshExpires = last;
    }
}

// Why a token request that was not refused for the grant failed: the
// program's own credentials, or a service that is not answering properly.
// `outcome` says what was left undone.
void ReportTokenTrouble(TokenOutcome outcome, const OAuth2Tokens& tokens, const char* outcomeText)
{
    if (outcome == TokenOutcome::ClientRefused) {
        wxLogStatus("QuickBooks Online refused this program's credentials.");
        wxLogError("QuickBooks Online does not accept this program's own OAuth 2.0 client ID or secret "
                   "(invalid_client): %s. Authorising again cannot mend this; the program must be built with the "
                   "credentials of its registered app.\n\n%s",
                   outcomeText, tokens.Problem());
        return;
    }
    if (outcome == TokenOutcome::NetworkError) {
        wxLogStatus("Network Error!");
        wxLogError("%s", wxString::Format("QuickBooks Online could not be reached: %s; please try again later.\n\n",
                                          outcomeText) +
                             tokens.Problem());
        return;
    }
    wxLogStatus("QuickBooks Online is not answering properly.");
    const wxString status =
        tokens.Status() > 0 ? wxString::Format("HTTP %ld", tokens.Status()) : wxString("no HTTP status");
    wxLogError("%s", wxString::Format("QuickBooks Online is not answering properly (%s): %s; please try again "
                                      "later.\n\n",
                                      status, outcomeText) +
                         tokens.Problem());
}

} // namespace

bool OAuth2Authorisation::ReceiveCode(std::string& redirectURI, wxString& companyId, std::string& code)
{
    QBOnline& c = client;
    const std::string state = NewState();
    LoopbackRedirect loopback(state, c.endpoints.loopbackPort);
    const bool viaLoopback = c.endpoints.loopbackRedirect;
    if (viaLoopback) {
        if (!loopback.Start()) {
            if (c.endpoints.loopbackPort != 0)
                wxLogError("Cannot listen on localhost port %d for the browser's answer: another program may be "
                           "using it.",
                           c.endpoints.loopbackPort);
            else
                wxLogError("Cannot listen on localhost for the browser's answer.");
            return false;
        }
        redirectURI = loopback.RedirectURI();
    } else {
        redirectURI = c.endpoints.oauth2RedirectURL;
    }
    std::string clientId = DecodeConsumerSetting(QV_OAUTH2_CLIENT_ID_B64);
    const std::string consentURL = c.endpoints.oauth2AuthoriseURL + "?client_id=" + OAuth::URLEncode(clientId) +
                                   "&response_type=code&scope=" + OAuth::URLEncode(scope) +
                                   "&redirect_uri=" + OAuth::URLEncode(redirectURI) + "&state=" + state;
    WipeString(clientId);

    const wxString& name = c.applicationName;
    const wxString after = viaLoopback ? "After you have Authorised access, the browser hands the authorisation "
                                         "back to " +
                                             name + "\nby itself: there is nothing to copy.\n\n"
                                       : "After you have Authorised access, you will receive an acess code to copy "
                                         "from\nthe browser into " +
                                             name + ".\n\n";
    const wxString notice = name +
                            " is about to open a web browser window to connect with QuickBooks Online.\n\n"
                            "When you log into QuickBooks in the browser, you will be asked to Authorise " +
                            name + "\nto access your account.\n" + after + "Please click OK to proceed.";
    const bool proceed =
        c.interaction && c.interaction->ConfirmOkCancel("Initiating Browser Connection", c.consentReason + notice);
    wxLogStatus(wxString());
    if (!proceed)
        return false;

    // The listener answers the browser from now on, on a thread of its own:
    // a box about the browser may be open while the redirect comes, and the
    // browser must not hang until it closes.
    std::atomic<bool> received{false};
    std::atomic<bool> stopServing{false};
    std::thread server;
    if (viaLoopback)
        server = std::thread([&] {
            while (!stopServing)
                if (loopback.Poll(50)) {
                    received = true;
                    return;
                }
        });
    struct JoinServer {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~JoinServer()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
    } joinServer{stopServing, server};

    wxLogStatus("Starting default browser...");
    c.interaction->OpenBrowser(wxString::FromUTF8(consentURL));

    if (!viaLoopback) {
        c.interaction->WaitForBrowser(2000);
        wxString typedCode;
        if (!c.interaction->EnterAuthorisationCodes("Enter QuickBooks Authorisation Codes", companyId, typedCode))
            return false;
        code = std::string(typedCode.utf8_str());
        WipeString(typedCode);
        return true;
    }

    wxLogStatus("Waiting for the browser...");
    const bool answered = c.interaction->WaitForRedirect(
        "Waiting for QuickBooks Online",
        "Please authorise " + name + " in the web browser.\nThis window closes by itself when the browser is done.",
        loopbackWaitSeconds, [&received](int milliseconds) {
            for (int waited = 0; waited < milliseconds && !received; waited += 10)
                wxMilliSleep(10);
            return received.load();
        });
    stopServing = true;
    server.join();
    loopback.Stop();
    if (!answered) {
        wxLogStatus("Cancelled");
        if (loopback.Refused() > 0)
            wxLogError("No answer came from the browser: nothing was authorised. %d %s that did not belong to this "
                       "authorisation (%s state differs) %s refused.",
                       loopback.Refused(), loopback.Refused() == 1 ? "request" : "requests",
                       loopback.Refused() == 1 ? "its" : "their", loopback.Refused() == 1 ? "was" : "were");
        else
            wxLogError("No answer came from the browser: nothing was authorised.");
        return false;
    }
    switch (loopback.GetResult()) {
    case LoopbackRedirect::Result::Code:
        companyId = loopback.RealmId();
        code.swap(loopback.Code());
        return true;
    case LoopbackRedirect::Result::Denied:
        wxLogStatus("Authorisation failed!");
        wxLogError("QuickBooks Online did not authorise %s (%s): nothing was stored.", name, loopback.Error());
        return false;
    default:
        wxLogStatus("Authorisation failed!");
        wxLogError("The browser's answer holds no authorisation code: nothing was stored.");
        return false;
    }
}

bool OAuth2Authorisation::Obtain()
{
    QBOnline& c = client;
    c.ResetSigning();
    if (!c.transfer.HasHandle())
        return false;
    lost = false;
    serviceTrouble = false;

    std::string redirectURI;
    wxString companyId;
    std::string code;
    if (!ReceiveCode(redirectURI, companyId, code)) {
        WipeString(code);
        return false;
    }

    wxLogStatus("Confirming authorisation...");
    c.realmID = companyId;
    OAuth2Tokens tokens(c.transfer, c.endpoints);
    TokenGrant grant;
    const TokenOutcome outcome = tokens.ExchangeCode(code, redirectURI, grant);
    WipeString(code);
    if (outcome == TokenOutcome::InvalidGrant) {
        wxLogStatus("Authorisation failed!");
        // A code presented twice may make the service cancel what its first
        // use granted, as the OAuth 2.0 standard advises.
        wxLogError("%s", (tokens.CodeSentBefore() ? wxString("This code was already used; authorise again in the "
                                                             "browser.")
                                                  : wxString("The authorisation code was refused: it was already "
                                                             "used or has expired; authorise again in the "
                                                             "browser.")) +
                             "\n\n" + tokens.Problem());
        return false;
    }
    if (outcome != TokenOutcome::Granted) {
        serviceTrouble = true;
        ReportTokenTrouble(outcome, tokens, "nothing was authorised");
        return false;
    }
    record.Wipe();
    record.companyId = companyId;
    FillRecord(record, grant);
    record.authorised = wxDateTime::Now();
    return true;
}

bool OAuth2Authorisation::Store(QBLockFile& file, wxString& name)
{
    record.companyId = client.realmID;
    return file.SaveOAuth2Authentication(name, record);
}

bool OAuth2Authorisation::AuthoriseRequest(const std::string& url, const std::string& query, std::string& fullURL,
                                           std::string& authorization, bool)
{
    if (record.accessToken.empty())
        return false;
    RetryPendingStore();
    if (!AccessHasTimeLeft() && !Refresh())
        return false;
    fullURL = url + "?" + (query.empty() ? std::string() : query + "&") + minorVersion;
    WipeString(authorization);
    authorization.reserve(7 + record.accessToken.size());
    authorization += "Bearer ";
    authorization += record.accessToken;
    return true;
}

bool OAuth2Authorisation::RecoverFromRefusal()
{
    // The access token was just refused: a stored one is no better proof.
    return !lost && Refresh(false);
}

bool OAuth2Authorisation::AdoptStoredRecord()
{
    QBOnline& c = client;
    if (!c.lockFile || !c.lockFile->IsLoaded() || !c.lockFile->Reload())
        return false;
    OAuth2Record stored;
    if (c.lockFile->LoadOAuth2Authentication(c.companyName, stored) != QBLockFile::RecordKind::OAuth2 ||
        stored.companyId != record.companyId || stored.refreshToken == record.refreshToken || !stored.Usable())
        return false;
    record = stored;
    return true;
}

bool OAuth2Authorisation::AccessHasTimeLeft() const
{
    return record.accessExpires.IsValid() &&
           record.accessExpires >= wxDateTime::Now() + wxTimeSpan::Seconds(refreshMarginSeconds);
}

bool OAuth2Authorisation::Refresh(bool storedAccessWillDo)
{
    QBOnline& c = client;
    serviceTrouble = false;
    // Processes sharing the credential file renew one at a time: one that
    // waited finds the other's renewal stored below and uses it, instead of
    // sending the refresh token the service has just retired. A holder that
    // keeps the turn longer than any renewal takes is not waited for.
    FileLock turn;
    if (c.lockFile && c.lockFile->IsLoaded()) {
        const wxString path = c.lockFile->GetRenewalLockPath();
        if (turn.Acquire(path) == FileLock::Busy) {
            wxLogStatus("Waiting for another run to finish renewing the authorisation...");
            c.transfer.WaitUntil([&turn, &path] { return turn.Acquire(path) != FileLock::Busy; }, renewalTurnSeconds);
            if (c.transfer.WasCancelled())
                return false;
        }
    }
    // Every renewal is stored before it is used, so a stored record with
    // another refresh token is newer than this one: another run or an
    // "extend" renewed it, or the company was authorised again. The service
    // retires replaced refresh tokens, so this one may no longer work.
    if (AdoptStoredRecord() && storedAccessWillDo && AccessHasTimeLeft())
        return true;
    // The service retires the old refresh token once it answers: the answer
    // must have a place to go before the request is sent.
    if (c.lockFile && c.lockFile->IsLoaded() && !c.lockFile->ProveWritable(renewalRoomBytes)) {
        wxLogError("The renewal of the authorisation was not asked for: it could not be stored in the credential "
                   "file. The authorisation is kept as it is; make the credential file writable and connect again.");
        unstored = true;
        c.connected = false;
        return false;
    }
    OAuth2Tokens tokens(c.transfer, c.endpoints);
    TokenGrant grant;
    // Once sent, the renewal must come back: the service has retired the
    // old refresh token by then, and its answer holds the only new one.
    struct FinishOnceSent {
        EasyCurl& transfer;
        explicit FinishOnceSent(EasyCurl& t) : transfer(t) { transfer.SetFinishOnceSent(true); }
        ~FinishOnceSent() { transfer.SetFinishOnceSent(false); }
    } finish(c.transfer);
    TokenOutcome outcome = tokens.Refresh(record.refreshToken, grant);
    // Refused because a renewal elsewhere, without the turn, replaced the
    // token meanwhile: the grant it stored is the live one.
    if (outcome == TokenOutcome::InvalidGrant && AdoptStoredRecord()) {
        if (storedAccessWillDo && AccessHasTimeLeft())
            return true;
        outcome = tokens.Refresh(record.refreshToken, grant);
    }
    if (outcome == TokenOutcome::InvalidGrant) {
        lost = true;
        wxLogStatus("Authentication expired - need to re-Authorise!");
        if (!c.connecting)
            wxLogError("QuickBooks Online no longer accepts the authorisation of \"%s\" (it has expired or was "
                       "revoked): please authorise again.",
                       c.companyName);
        return false;
    }
    if (outcome != TokenOutcome::Granted) {
        serviceTrouble = true;
        ReportTokenTrouble(outcome, tokens, "the authorisation was not renewed");
        return false;
    }

    // The service may already have retired the old refresh token: the new
    // one is in the credential file before anything uses it.
    OAuth2Record renewed(record);
    FillRecord(renewed, grant);
    wxString name = c.companyName;
    const bool stored = c.lockFile && c.lockFile->IsLoaded() && c.lockFile->SaveOAuth2Authentication(name, renewed);
    record = renewed;
    if (stored)
        return true;
    // The new refresh token is the only live one: it is never left in the
    // service's hands alone. It is used for the rest of the run, stored
    // again at the next requests, and kept aside for the next start.
    const bool aside = c.lockFile && c.lockFile->IsLoaded() && c.lockFile->KeepAside(name, renewed);
    storePending = true;
    lastStoreTry = wxDateTime::Now();
    unstored = !aside;
    if (aside)
        wxLogWarning("The renewed authorisation could not be stored in the credential file. It is used for this run "
                     "and kept in a private file beside the credential file, which the next start takes in; make the "
                     "credential file writable.");
    else
        wxLogError("The renewed authorisation could not be stored in the credential file, nor beside it. It is used "
                   "for this run and stored as soon as the file can take it: make the credential file writable "
                   "before the run ends, or the authorisation will be lost.");
    return true;
}

void OAuth2Authorisation::RetryPendingStore()
{
    QBOnline& c = client;
    if (!storePending || !c.lockFile || !c.lockFile->IsLoaded() ||
        wxDateTime::Now() < lastStoreTry + wxTimeSpan::Seconds(storeRetrySeconds))
        return;
    lastStoreTry = wxDateTime::Now();
    wxString name = c.companyName;
    bool stored;
    {
        wxLogNull quiet; // said once, when it first failed
        stored = c.lockFile->SaveOAuth2Authentication(name, record);
    }
    if (stored) {
        storePending = false;
        unstored = false;
        wxLogStatus("The renewed authorisation is now stored in the credential file.");
    }
}

bool OAuth2Authorisation::Renew()
{
    return Refresh();
}

bool OAuth2Authorisation::Revoke()
{
    // Another run may have renewed the grant since this one connected: the
    // service no longer knows the replaced token, and revoking it would
    // leave the grant connected.
    AdoptStoredRecord();
    OAuth2Tokens tokens(client.transfer, client.endpoints);
    if (tokens.Revoke(record.refreshToken) == TokenOutcome::Granted)
        return true;
    wxLogError("%s", "QuickBooks Online did not confirm the cancellation:\n" + tokens.Problem());
    return false;
}
