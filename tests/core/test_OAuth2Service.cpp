// The service client over OAuth 2.0 against the local sandbox: both redirect
// styles, Bearer requests, refresh with rotation across an access-token
// expiry, revocation and expiry, and the credential file with both kinds of
// record.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "BuildSettings.h"
#include "Common/EasyCurl.h"
#include "Common/FileLock.h"
#include "Common/JsonDocument.h"
#include "QBCommon/Endpoints.h"
#include "QBCommon/OAuth.h"
#include "QBCommon/OAuth2Record.h"
#include "QBCommon/OAuth2Tokens.h"
#include "QBCommon/QBLockFile.h"
#include "QBCommon/QBOnline.h"
#include "backup/WorkerThread.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/Sandbox.h"
#include "support/ScriptedInteraction.h"
#include "support/TempDir.h"

namespace {

using Kind = ScriptedInteraction::Kind;

const std::string defaultRealm = "123146096291789";
const wxString defaultName = wxString::FromUTF8("Harbourview Bakery & Caf\xc3\xa9");
// The sandbox logs no request body (it holds codes and tokens): token
// requests are told by their path.
const std::string tokenPath = "/oauth2/v1/tokens/bearer";

// The value of query parameter `name` in `url`, decoded.
std::string QueryValue(const std::string& url, const std::string& name)
{
    const size_t question = url.find('?');
    if (question == std::string::npos)
        return std::string();
    const auto pairs = OAuth::ParseKeyValuePairs(url.substr(question + 1));
    const auto found = pairs.find(name);
    return found == pairs.end() ? std::string() : found->second;
}

std::string JsonText(const std::string& json, const char* name)
{
    JsonDocument doc;
    std::string error;
    simdjson::dom::element member;
    if (!doc.Parse(json, error) || !JsonMember(doc.Root(), name, member))
        return std::string();
    return JsonValueTextUTF8(member);
}

// Every file below `folder` holds none of `secrets`.
void ExpectNoSecretsInFolder(const wxString& folder, const std::vector<std::string>& secrets)
{
    wxArrayString files;
    wxDir::GetAllFiles(folder, &files);
    for (const wxString& file : files) {
        const std::string bytes = ReadFileBytes(file);
        for (const auto& secret : secrets)
            if (!secret.empty()) {
                EXPECT_EQ(bytes.find(secret), std::string::npos) << "secret in " << file.utf8_string();
            }
    }
}

class OAuth2Client : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.Started());
        key = wxString::FromUTF8(DecodeConsumerSetting(QV_CONSUMER_KEY_B64));
        secret = wxString::FromUTF8(DecodeConsumerSetting(QV_CONSUMER_SECRET_B64));
        endpoints = Endpoints::ForBaseURL(sandbox.BaseURL());
        endpoints.newAuthorisations = AuthProtocol::OAuth2;
        endpoints.loopbackRedirect = false;
        client.SetEndpoints(endpoints);
        client.SetUserInteraction(&user);
        lockFile.SetUserInteraction(&user);
        wxString password = "correct horse";
        lockFile.CreateFile(password);
        password = "correct horse";
        ASSERT_TRUE(lockFile.Load(key));
        ASSERT_TRUE(lockFile.CheckPassword(password));
    }

    void TearDown() override
    {
        if (browser.joinable())
            browser.join();
    }

    void UseLoopback()
    {
        endpoints.loopbackRedirect = true;
        client.SetEndpoints(endpoints);
    }

    // The user consents on the code page, for `realm` (empty: the default
    // company), and types in what it shows.
    void ScriptPageConsent(const std::string& realm = std::string())
    {
        user.confirmations.push_back(true);
        user.enterCodes = [this, realm](wxString& companyId, wxString& code) {
            const std::string url(user.Last(Kind::Browser).text.utf8_str());
            const std::string answer = sandbox.Control(
                "/_control/consent-oauth2?redirect_uri=" + OAuth::URLEncode(QueryValue(url, "redirect_uri")) +
                "&state=" + OAuth::URLEncode(QueryValue(url, "state")) + (realm.empty() ? "" : "&realm=" + realm));
            companyId = wxString::FromUTF8(JsonText(answer, "realmId"));
            code = wxString::FromUTF8(JsonText(answer, "code"));
            lastCode = JsonText(answer, "code");
            return !code.empty();
        };
    }

    // The browser follows the consent and its redirect to the loopback by
    // itself; `state` replaces the one the program asked for when not empty,
    // `deny` presses Deny.
    // The browser's consent and redirect; with `forgedState`, a forged
    // redirect carrying that state comes first (its status in forgedStatus).
    void ScriptLoopbackConsent(const std::string& forgedState = std::string(), bool deny = false)
    {
        user.confirmations.push_back(true);
        user.onBrowser = [this, forgedState, deny](const wxString& consentURL) {
            const std::string url(consentURL.utf8_str());
            const std::string redirect = QueryValue(url, "redirect_uri");
            const std::string state = QueryValue(url, "state");
            browser = std::thread([this, redirect, state, forgedState, deny] {
                if (!forgedState.empty()) {
                    EasyCurl forger;
                    wxString page;
                    forger.GetURLToString(wxString::FromUTF8(redirect + "?state=" + OAuth::URLEncode(forgedState) +
                                                             "&code=forged&realmId=1"),
                                          page);
                    forgedStatus = forger.GetResponseCode();
                }
                const std::string answer =
                    sandbox.Control("/_control/consent-oauth2?redirect_uri=" + OAuth::URLEncode(redirect) +
                                    "&state=" + OAuth::URLEncode(state) + (deny ? "&deny=1" : ""));
                EasyCurl curl;
                wxString page;
                curl.GetURLToString(wxString::FromUTF8(JsonText(answer, "location")), page);
                browserStatus = curl.GetResponseCode();
                browserPage = page;
            });
        };
    }

    bool Connect() { return client.Connect(&lockFile, key, secret); }

    // What the service answers to a renewal with `refreshToken`, asked
    // outside the client.
    TokenOutcome RenewWith(const std::string& refreshToken)
    {
        EasyCurl check;
        OAuth2Tokens tokens(check, endpoints);
        TokenGrant grant;
        return tokens.Refresh(refreshToken, grant);
    }

    // The stored record as `change` leaves it; the client is disconnected,
    // to connect to the stored company again.
    OAuth2Record StoreChanged(const std::function<void(OAuth2Record&)>& change)
    {
        OAuth2Record record = Stored();
        change(record);
        wxString name = defaultName;
        EXPECT_TRUE(lockFile.SaveOAuth2Authentication(name, record));
        client.Disconnect();
        user.choices.push_back(0);
        return record;
    }

    // An hour later: the stored access token has less than 5 minutes left.
    OAuth2Record StoreAccessNearItsEnd()
    {
        return StoreChanged(
            [](OAuth2Record& record) { record.accessExpires = wxDateTime::Now() + wxTimeSpan::Minutes(4); });
    }

    // Another program on the same profile: its own credential file object
    // and client, which pick the first stored company when they connect.
    struct OtherProgram {
        QBLockFile file;
        ScriptedInteraction user;
        QBOnline client;
    };
    void OpenOtherProgram(OtherProgram& other)
    {
        ASSERT_TRUE(other.file.Load(key));
        wxString password = "correct horse";
        ASSERT_TRUE(other.file.CheckPassword(password));
        other.user.choices.push_back(0);
        other.client.SetEndpoints(endpoints);
        other.client.SetUserInteraction(&other.user);
        other.file.SetUserInteraction(&other.user);
    }
    // The other program connects and renews the company's grant, as an
    // "extend" or another run's refresh does.
    void RenewElsewhere()
    {
        OtherProgram other;
        OpenOtherProgram(other);
        LogCapture quiet;
        ASSERT_TRUE(other.client.Connect(&other.file, key, secret)) << quiet.Dump();
        ASSERT_TRUE(other.client.ReAuthorise()) << quiet.Dump();
    }

    void Authorise()
    {
        LogCapture quiet;
        user.Clear();
        if (!lockFile.GetNames().empty())
            user.choices.push_back(static_cast<int>(lockFile.GetNames().size())); // --NEW--
        ScriptPageConsent();
        ASSERT_TRUE(Connect()) << quiet.Dump();
        user.Clear();
        sandbox.Control("/_control/requests?clear=1");
    }

    OAuth2Record Stored(const wxString& name = defaultName)
    {
        OAuth2Record record;
        EXPECT_EQ(lockFile.LoadOAuth2Authentication(name, record), QBLockFile::RecordKind::OAuth2);
        return record;
    }

    // Logged requests: path, status, grant type and Authorization header.
    struct Logged {
        std::string path, query, authorization;
        int status = 0;
    };
    std::vector<Logged> Requests()
    {
        std::vector<Logged> out;
        JsonDocument doc;
        std::string error;
        if (!doc.Parse(sandbox.Control("/_control/requests?clear=1"), error) || !doc.Root().is_array())
            return out;
        const simdjson::dom::array entries = doc.Root().get_array().value_unsafe();
        for (simdjson::dom::element entry : entries) {
            Logged r;
            simdjson::dom::element m, headers;
            if (JsonMember(entry, "path", m))
                r.path = JsonValueTextUTF8(m);
            if (JsonMember(entry, "query", m))
                r.query = JsonValueTextUTF8(m);
            if (JsonMember(entry, "status", m) && m.is_int64())
                r.status = static_cast<int>(m.get_int64().value_unsafe());
            if (JsonMember(entry, "headers", headers) && JsonMember(headers, "Authorization", m))
                r.authorization = JsonValueTextUTF8(m);
            out.push_back(r);
        }
        return out;
    }

    static std::vector<wxString> Statuses(const LogCapture& log) { return log.Texts(wxLOG_Status); }
    static bool Contains(const std::vector<wxString>& texts, const wxString& text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    static void ExpectNotLogged(const LogCapture& log, const std::vector<std::string>& secrets)
    {
        for (const auto& entry : log.Entries())
            for (const auto& s : secrets)
                if (!s.empty()) {
                    EXPECT_EQ(entry.text.utf8_string().find(s), std::string::npos)
                        << "secret in log entry: " << entry.text.utf8_string();
                }
    }
    std::string ClientSecret() const { return DecodeConsumerSetting(QV_OAUTH2_CLIENT_SECRET_B64); }

    Sandbox sandbox{{"--profile", "tiny", "--refresh-grace", "0"}};
    ScriptedInteraction user;
    QBLockFile lockFile;
    QBOnline client;
    Endpoints endpoints;
    wxString key, secret;
    std::string lastCode;
    std::thread browser;
    long browserStatus = 0;
    long forgedStatus = 0;
    wxString browserPage;
};

} // namespace

TEST_F(OAuth2Client, CodePageAuthorisationStoresAnOAuth2RecordAndSendsBearerRequests)
{
    ScriptPageConsent();
    LogCapture log;
    ASSERT_TRUE(Connect()) << log.Dump();
    EXPECT_EQ(client.GetCompanyName(), defaultName);
    EXPECT_EQ(client.GetRealmID(), defaultRealm);
    EXPECT_EQ(client.GetProtocol(), AuthProtocol::OAuth2);
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();

    // The consent page was asked for exactly as the service wants it.
    const std::string consent(user.Last(Kind::Browser).text.utf8_str());
    EXPECT_EQ(consent.rfind(sandbox.BaseURL() + "/connect/oauth2?", 0), 0u) << consent;
    EXPECT_EQ(QueryValue(consent, "client_id"), DecodeConsumerSetting(QV_OAUTH2_CLIENT_ID_B64));
    EXPECT_EQ(QueryValue(consent, "response_type"), "code");
    EXPECT_EQ(QueryValue(consent, "scope"), "com.intuit.quickbooks.accounting");
    EXPECT_EQ(QueryValue(consent, "redirect_uri"), sandbox.BaseURL() + "/soft/Quillvault/authorised.html");
    EXPECT_GE(QueryValue(consent, "state").size(), 32u);
    EXPECT_EQ(user.Last(Kind::Codes).caption, "Enter QuickBooks Authorisation Codes");

    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, tokenPath);
    EXPECT_EQ(requests[0].authorization.rfind("Basic ", 0), 0u);
    EXPECT_EQ(requests[1].path, "/v3/company/" + defaultRealm + "/companyinfo/" + defaultRealm);
    EXPECT_EQ(requests[1].query, "minorversion=75");
    EXPECT_EQ(requests[1].status, 200);

    const OAuth2Record record = Stored();
    EXPECT_EQ(record.companyId, defaultRealm);
    EXPECT_EQ(requests[1].authorization, "Bearer " + record.accessToken);
    EXPECT_TRUE(record.Usable());
    EXPECT_NEAR((record.accessExpires - wxDateTime::Now()).GetSeconds().ToDouble(), 3600, 60);
    EXPECT_GT(record.refreshExpires, wxDateTime::Now() + wxDateSpan::Days(99));
    EXPECT_EQ(client.GetAccessEnds().FormatISODate(), record.refreshExpires.FormatISODate());
    ExpectNotLogged(log, {record.accessToken, record.refreshToken, ClientSecret(), lastCode});

    // Connecting again uses the stored access token: no token request.
    client.Disconnect();
    user.Clear();
    user.choices.push_back(0);
    log.Clear();
    ASSERT_TRUE(Connect()) << log.Dump();
    const auto again = Requests();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].authorization, "Bearer " + record.accessToken);

    // The code was used up: presenting it again is refused.
    EasyCurl transfer;
    OAuth2Tokens tokens(transfer, endpoints);
    TokenGrant grant;
    EXPECT_EQ(tokens.ExchangeCode(lastCode, sandbox.BaseURL() + "/soft/Quillvault/authorised.html", grant),
              TokenOutcome::InvalidGrant);
    EXPECT_EQ(tokens.Status(), 400);
    EXPECT_TRUE(grant.accessToken.empty());
}

TEST_F(OAuth2Client, LoopbackRedirectNeedsNoCopyingAndRefusesAForeignState)
{
    UseLoopback();
    ScriptLoopbackConsent();
    LogCapture log;
    ASSERT_TRUE(Connect()) << log.Dump();
    browser.join();
    EXPECT_EQ(browserStatus, 200);
    EXPECT_TRUE(browserPage.Contains("You can close this window")) << browserPage;
    EXPECT_EQ(user.Count(Kind::Codes), 0);
    const std::string consent(user.Last(Kind::Browser).text.utf8_str());
    EXPECT_EQ(QueryValue(consent, "redirect_uri").rfind("http://localhost:", 0), 0u);
    EXPECT_EQ(client.GetCompanyName(), defaultName);
    EXPECT_EQ(Stored().companyId, defaultRealm);

    // A redirect carrying another state is refused and does not end the
    // wait: the browser's own answer after it still authorises, and the
    // forged code is never sent.
    client.Disconnect();
    user.Clear();
    user.choices.push_back(1); // --NEW--
    ScriptLoopbackConsent("forged-state");
    Requests();
    log.Clear();
    EXPECT_TRUE(Connect()) << log.Dump();
    browser.join();
    EXPECT_EQ(forgedStatus, 400);
    EXPECT_EQ(browserStatus, 200);
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
    int tokenRequests = 0;
    for (const auto& r : Requests())
        tokenRequests += r.path == tokenPath;
    EXPECT_EQ(tokenRequests, 1);
    EXPECT_EQ(Stored().companyId, defaultRealm);

    // Deny in the browser: said so, nothing stored.
    user.Clear();
    user.choices.push_back(1);
    ScriptLoopbackConsent(std::string(), true);
    log.Clear();
    EXPECT_FALSE(Connect());
    browser.join();
    ASSERT_EQ(log.Errors().size(), 1u) << log.Dump();
    EXPECT_TRUE(log.Errors()[0].Contains("access_denied")) << log.Dump();
    EXPECT_EQ(lockFile.GetNames().size(), 1u);
}

TEST_F(OAuth2Client, TheListenerAnswersTheBrowserWhileABoxAboutItIsOpen)
{
    UseLoopback();
    ScriptLoopbackConsent();
    // A box about the browser (its address, say) stays open until the
    // browser has been answered.
    const auto openBrowser = user.onBrowser;
    user.onBrowser = [this, openBrowser](const wxString& url) {
        openBrowser(url);
        browser.join();
    };
    LogCapture log;
    ASSERT_TRUE(Connect()) << log.Dump();
    EXPECT_EQ(browserStatus, 200);
    EXPECT_TRUE(browserPage.Contains("You can close this window")) << browserPage;
    EXPECT_EQ(Stored().companyId, defaultRealm);
}

TEST_F(OAuth2Client, BackupAcrossAnAccessTokenExpiryRefreshesStoresTheRotatedTokenAndCompletes)
{
    Authorise();
    const OAuth2Record before = Stored();
    // The token runs out after a few pages of the backup.
    ASSERT_NE(sandbox.Control("/_control/expire-access?after=5"), "");

    TempDir out;
    LogCapture log;
    WorkerThread worker(nullptr);
    worker.client = &client;
    worker.outputFolder = out.Path();
    worker.saveXML = true;
    worker.structuredXML = true;
    EXPECT_EQ(worker.RunHere(), "Downloaded 32 of 32 backup files.") << log.Dump();
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();

    const auto requests = Requests();
    int refusals = 0, refreshes = 0;
    for (const auto& r : requests) {
        refusals += r.status == 401;
        refreshes += r.path == tokenPath;
    }
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(refreshes, 1);

    // The rotated refresh token is stored; the old one no longer works.
    const OAuth2Record after = Stored();
    EXPECT_NE(after.refreshToken, before.refreshToken);
    EXPECT_NE(after.accessToken, before.accessToken);
    EXPECT_EQ(after.authorised, before.authorised);
    EXPECT_EQ(RenewWith(before.refreshToken), TokenOutcome::InvalidGrant);

    // No token or client secret anywhere but the credential file.
    const std::vector<std::string> secrets = {before.accessToken, before.refreshToken, after.accessToken,
                                              after.refreshToken, ClientSecret()};
    ExpectNotLogged(log, secrets);
    ExpectNoSecretsInFolder(out.Path(), secrets);
    const std::string response = ReadFileBytes(client.GetResponseFilePath());
    for (const auto& s : secrets)
        EXPECT_EQ(response.find(s), std::string::npos);
}

// Another run, or "extend", renews the company's access while this run holds
// the earlier refresh token, which the service then retires.
TEST_F(OAuth2Client, RenewalStoredByAnotherRunIsUsedInsteadOfTheReplacedToken)
{
    Authorise();
    const OAuth2Record before = Stored();
    RenewElsewhere();
    ASSERT_TRUE(lockFile.Reload());
    const OAuth2Record renewed = Stored();
    ASSERT_TRUE(renewed.refreshToken != before.refreshToken);

    // This run's access token runs out, so it must renew.
    ASSERT_NE(sandbox.Control("/_control/expire-access"), "");
    sandbox.Control("/_control/requests?clear=1");
    LogCapture log;
    EXPECT_TRUE(client.GetQueryToFile("select * from Customer", false)) << log.Dump();
    EXPECT_FALSE(client.AuthorisationLost());
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
    ASSERT_TRUE(lockFile.Reload());
    EXPECT_TRUE(Stored().refreshToken != renewed.refreshToken); // renewed from the stored grant, stored again
}

// Two runs of one company start when the stored access token is near its
// end. Both hold the same refresh token, and the service retires it at the
// first renewal: the second run must wait for that renewal and go on from it.
TEST_F(OAuth2Client, RunsRenewingAtOnceTakeTurns)
{
    Authorise();
    StoreAccessNearItsEnd();

    OtherProgram other;
    OpenOtherProgram(other);

    // The first renewal is slow, so that the second run asks while it is on
    // its way.
    sandbox.Control("/_control/requests?clear=1");
    sandbox.Control("/_control/inject?kind=slow&ms=1000&count=1&scope=all");
    LogCapture log;
    bool firstDone = false;
    std::thread first([&] { firstDone = Connect(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const bool secondDone = other.client.Connect(&other.file, key, secret);
    first.join();
    EXPECT_TRUE(firstDone);
    EXPECT_TRUE(secondDone) << log.Dump();
    size_t renewals = 0;
    for (const Logged& request : Requests())
        if (request.path == tokenPath) {
            ++renewals;
            EXPECT_EQ(request.status, 200);
        }
    EXPECT_EQ(renewals, 1u); // the second run took the first one's renewal
    // The grant stored last still works.
    ASSERT_TRUE(lockFile.Reload());
    EXPECT_EQ(RenewWith(Stored().refreshToken), TokenOutcome::Granted);
}

// The service ends a grant five years after the consent, even where a
// renewal's answer gives its refresh token the full 100 days.
TEST_F(OAuth2Client, NoRenewalOutlivesFiveYearsFromTheConsent)
{
    Authorise();
    const OAuth2Record record = StoreChanged([](OAuth2Record& changed) {
        changed.authorised = wxDateTime::Now() - wxDateSpan::Years(5) + wxDateSpan::Days(10);
    });
    LogCapture log;
    ASSERT_TRUE(Connect()) << log.Dump();
    ASSERT_TRUE(client.ReAuthorise()) << log.Dump();
    ASSERT_TRUE(lockFile.Reload());
    const OAuth2Record renewed = Stored();
    EXPECT_TRUE(renewed.refreshToken != record.refreshToken);
    EXPECT_TRUE(renewed.authorised.IsEqualUpTo(record.authorised, wxTimeSpan::Seconds(1)));
    EXPECT_LE(renewed.refreshExpires, record.authorised + wxDateSpan::Years(5) + wxTimeSpan::Seconds(1));
    EXPECT_GT(renewed.refreshExpires, wxDateTime::Now() + wxDateSpan::Days(9));
}

// A company ID typed wrong: the new grant fails its check and is not
// stored, so it is cancelled too; the company would otherwise list a
// connection that no one holds.
TEST_F(OAuth2Client, AGrantThatFailsItsCheckIsCancelled)
{
    ScriptPageConsent();
    const auto consented = user.enterCodes;
    user.enterCodes = [consented](wxString& companyId, wxString& code) {
        const bool entered = consented(companyId, code);
        companyId = "123146096291790";
        return entered;
    };
    LogCapture log;
    EXPECT_FALSE(Connect());
    EXPECT_EQ(log.Errors().back(), "Authentication failed!") << log.Dump();
    EXPECT_TRUE(lockFile.GetNames().empty());
    bool revoked = false;
    for (const Logged& request : Requests())
        revoked |= request.path == "/v2/oauth2/tokens/revoke" && request.status == 200;
    EXPECT_TRUE(revoked);
}

// De-authorising from a run that connected before another run renewed the
// grant: the service no longer knows the token this run holds, so the
// cancellation must use the renewed one, or the company stays connected.
TEST_F(OAuth2Client, DeauthoriseAfterARenewalElsewhereEndsTheLiveGrant)
{
    Authorise();
    RenewElsewhere();
    LogCapture log;
    EXPECT_TRUE(client.DeAuthorise()) << log.Dump();
    ASSERT_TRUE(lockFile.Reload());
    EXPECT_EQ(RenewWith(Stored().refreshToken), TokenOutcome::InvalidGrant);
}

// Records are kept by company name: a second company of the same name would
// silently take the first one's place.
TEST_F(OAuth2Client, CompanyOfAStoredCompanysNameReplacesItOnlyWhenTheUserSaysSo)
{
    const std::string secondRealm = "123146096291790";
    Authorise();
    sandbox.Control("/_control/rename?realm=" + secondRealm + "&name=" + OAuth::URLEncode(defaultName.utf8_string()));
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "kept");
        client.Disconnect();
        user.Clear();
        user.choices.push_back(1); // --NEW--
        ScriptPageConsent(secondRealm);
        user.yesNo.push_back(replace);
        LogCapture log;
        EXPECT_EQ(Connect(), replace) << log.Dump();
        EXPECT_EQ(user.Count(Kind::YesNo), 1);
        ASSERT_TRUE(lockFile.Reload());
        EXPECT_EQ(lockFile.GetNames().size(), 1u);
        EXPECT_EQ(lockFile.StoredCompanyId(defaultName), wxString(replace ? secondRealm : defaultRealm));
        if (!replace) {
            EXPECT_TRUE(log.Errors().back().StartsWith("The authorisation of company ID 123146096291790 was not "
                                                       "stored"))
                << log.Dump();
        }
    }
}

// A cancel (Ctrl+C, the Cancel button) while a renewal is on its way must not
// lose the service's answer: the service has replaced the refresh token by
// then, and the answer holds the only new one.
TEST_F(OAuth2Client, CancelWhileARenewalIsSentStillStoresItsAnswer)
{
    Authorise();
    const OAuth2Record before = Stored();
    sandbox.Control("/_control/inject?kind=slow&ms=1500&count=1&scope=all");
    EasyCurl& transfer = client.GetTransfer();
    std::thread canceller([&transfer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        transfer.Cancel();
    });
    LogCapture log;
    const bool renewed = client.ReAuthorise();
    canceller.join();
    transfer.ResetCancel();
    EXPECT_TRUE(renewed) << log.Dump();
    ASSERT_TRUE(lockFile.Reload());
    const OAuth2Record after = Stored();
    EXPECT_TRUE(after.refreshToken != before.refreshToken);
    EXPECT_EQ(RenewWith(after.refreshToken), TokenOutcome::Granted);

    // A cancel before the renewal is sent still keeps it from being sent.
    transfer.Cancel();
    EXPECT_FALSE(client.ReAuthorise());
    transfer.ResetCancel();
}

TEST_F(OAuth2Client, AccessTokenNearItsEndIsRefreshedBeforeTheRequest)
{
    Authorise();
    const OAuth2Record record = StoreAccessNearItsEnd();
    LogCapture log;
    ASSERT_TRUE(Connect()) << log.Dump();
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, tokenPath);
    EXPECT_EQ(requests[1].status, 200);
    EXPECT_NE(Stored().refreshToken, record.refreshToken);
}

TEST_F(OAuth2Client, RevokedOrExpiredAuthorisationAsksForANewOne)
{
    // Each way an authorisation ends: cancelled here, or left unused too long.
    for (const bool revoke : {true, false}) {
        SCOPED_TRACE(revoke ? "de-authorised" : "refresh token aged past 100 days");
        Authorise();
        if (revoke) {
            ASSERT_TRUE(client.DeAuthorise());
        } else {
            client.Disconnect();
            ASSERT_NE(sandbox.Control("/_control/age-tokens?days=101"), "");
        }
        EXPECT_FALSE(client.IsConnected());
        Requests();

        // The stored company: refused, a refresh is refused too, and the
        // browser flow is offered (the user backs out here).
        user.Clear();
        user.choices.push_back(0);
        LogCapture log;
        EXPECT_FALSE(Connect());
        EXPECT_TRUE(Contains(Statuses(log), "Authentication failed - need to re-Authorise!")) << log.Dump();
        EXPECT_EQ(user.Count(Kind::Confirm), 1);
        // The notice before the browser says why a new consent is needed.
        EXPECT_TRUE(user.Last(Kind::Confirm)
                        .text.StartsWith("QuickBooks Online no longer accepts the stored "
                                         "authorisation of \"" +
                                         defaultName + "\""))
            << user.Last(Kind::Confirm).text;
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].status, 401);
        EXPECT_EQ(requests[1].path, tokenPath);
        EXPECT_EQ(requests[1].status, 400);
        EXPECT_TRUE(log.Errors().empty()) << log.Dump();
    }
}

// The access token is refused and renewed, but the credential file cannot
// take the renewal (a full disk): the file needs seeing to, not the
// authorisation, so no new consent is asked for.
TEST_F(OAuth2Client, ARenewalTheFileCannotTakeStopsWithoutAskingForANewAuthorisation)
{
    if (!FileSizeLimit::Possible())
        GTEST_SKIP() << "no file size limit for a process on this system";
    Authorise();
    client.Disconnect();
    // A full disk, and another program holding the file's lock for longer
    // than a change may wait.
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "locked");
        const std::string before = ReadFileBytes(lockFile.GetFilePath());
        ASSERT_GT(before.size(), 1024u);
        ASSERT_NE(sandbox.Control("/_control/expire-access"), "");
        Requests();
        user.Clear();
        user.choices.push_back(0);
        LogCapture log;
        {
            std::unique_ptr<FileSizeLimit> limit;
            FileLock held;
            if (full)
                limit = std::make_unique<FileSizeLimit>(1024); // the service's answers fit, the file does not
            else
                ASSERT_EQ(held.Acquire(lockFile.GetLockPath()), FileLock::Locked);
            EXPECT_FALSE(Connect());
        }
        EXPECT_TRUE(client.RenewalUnstored());
        EXPECT_FALSE(client.AuthorisationLost());
        EXPECT_FALSE(client.ServiceTrouble());
        EXPECT_EQ(user.Count(Kind::Confirm), 0) << log.Dump();
        EXPECT_FALSE(Contains(Statuses(log), "Authentication failed - need to re-Authorise!")) << log.Dump();
        EXPECT_TRUE(ReadFileBytes(lockFile.GetFilePath()) == before);
        const std::vector<wxString> errors = log.Errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_TRUE(errors.back().StartsWith("The renewal of the authorisation was not asked for: it could not be "
                                             "stored in the credential file."))
            << log.Dump();
        // Nothing was asked of the token endpoint: the stored grant is the live one.
        for (const Logged& request : Requests())
            EXPECT_NE(request.path, tokenPath);
        client.Disconnect();
        StoreChanged([](OAuth2Record&) {});
    }
}

// The file takes the proof of room before the renewal, but not the renewal
// itself (it grew meanwhile, or the disk filled): the renewal is used for the
// run and kept in a private file beside the credential file, which the next
// start takes in.
TEST_F(OAuth2Client, ARenewalTheFileCannotTakeAfterItsAnswerIsKeptAsideAndTakenIn)
{
    if (!FileSizeLimit::Possible())
        GTEST_SKIP() << "no file size limit for a process on this system";
    Authorise();
    // Other companies make the file larger than the file kept aside.
    for (int i = 0; i < 30; ++i) {
        wxString name = wxString::Format("Other %d", i);
        ASSERT_TRUE(lockFile.SaveAuthentication(name, wxString::Format("9%d", i), "qyprdTOKEN000000000000000000000",
                                                "SECRET00000000000000000000000000", wxDateTime::Today()));
    }
    client.Disconnect();
    const OAuth2Record before = StoreAccessNearItsEnd();
    const size_t fileSize = ReadFileBytes(lockFile.GetFilePath()).size();
    ASSERT_GT(fileSize, 6000u);
    // The answer comes after a second; the limit starts after the proof.
    sandbox.Control("/_control/inject?scope=tokens&kind=slow&ms=1500&count=1");
    user.choices.clear();
    user.choices.push_back(30); // stored last
    std::thread starving([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const FileSizeLimit limit(5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    });
    LogCapture log;
    const bool connected = Connect();
    starving.join();
    EXPECT_TRUE(connected) << log.Dump();
    EXPECT_FALSE(client.RenewalUnstored());
    ASSERT_EQ(log.Texts(wxLOG_Warning).size(), 1u) << log.Dump();
    EXPECT_TRUE(log.Texts(wxLOG_Warning)[0].StartsWith("The renewed authorisation could not be stored in the "
                                                       "credential file. It is used for this run and kept"))
        << log.Dump();
    ASSERT_TRUE(lockFile.Reload());
    EXPECT_EQ(Stored().refreshToken, before.refreshToken);
    wxArrayString beside;
    wxDir::GetAllFiles(wxFileName(lockFile.GetFilePath()).GetPath(), &beside, "setup.dat?*");
    ASSERT_EQ(beside.size(), 1u);

    // The next start takes it in, and the file beside goes.
    QBLockFile next;
    LogCapture adopt;
    ASSERT_TRUE(next.Load(key));
    wxString password = "correct horse";
    ASSERT_TRUE(next.CheckPassword(password));
    EXPECT_TRUE(adopt.Errors().empty()) << adopt.Dump();
    OAuth2Record taken;
    ASSERT_EQ(next.LoadOAuth2Authentication(defaultName, taken), QBLockFile::RecordKind::OAuth2);
    EXPECT_NE(taken.refreshToken, before.refreshToken);
    EXPECT_EQ(RenewWith(taken.refreshToken), TokenOutcome::Granted);
    EXPECT_FALSE(wxFileName::FileExists(beside[0]));
    EXPECT_EQ(next.GetNames().size(), 31u);
}

// A run killed while it replaced the file after a renewal leaves the only
// live refresh token in its temporary file: the next start takes the newest
// record of each company from it and removes it.
TEST_F(OAuth2Client, TheTemporaryFileOfAKilledRenewalIsTakenIn)
{
    if (!FileSizeLimit::Possible())
        GTEST_SKIP() << "no file size limit for a process on this system";
    Authorise();
    // Issued a while ago, as records that are replaced are.
    StoreChanged([](OAuth2Record& r) { r.accessExpires -= wxTimeSpan::Minutes(10); });
    const std::string old = ReadFileBytes(lockFile.GetFilePath());
    RenewElsewhere();
    const std::string renewed = ReadFileBytes(lockFile.GetFilePath());
    const wxString folder = wxFileName(lockFile.GetFilePath()).GetPath();
    ASSERT_TRUE(WriteFileBytes(lockFile.GetFilePath() + "Ab3xYz", renewed));
    // Older leftovers hold nothing newer, and go too.
    ASSERT_TRUE(WriteFileBytes(lockFile.GetFilePath() + "Qq0000", old));
    // A copy the user made is no leftover.
    ASSERT_TRUE(WriteFileBytes(lockFile.GetFilePath() + ".bak", old));
    ASSERT_TRUE(WriteFileBytes(lockFile.GetFilePath(), old));

    // While the file cannot be rewritten, the newer record is used from
    // memory and the files beside stay.
    {
        QBLockFile starved;
        LogCapture log;
        ASSERT_TRUE(starved.Load(key));
        wxString password = "correct horse";
        const FileSizeLimit limit(64);
        ASSERT_TRUE(starved.CheckPassword(password));
        EXPECT_EQ(log.Texts(wxLOG_Warning),
                  std::vector<wxString>{"1 newer company record that an earlier run could not store was taken into "
                                        "the credential file for this run; the file could not be written."})
            << log.Dump();
        EXPECT_TRUE(starved.NewerThanFile(defaultName));
        OAuth2Record held;
        ASSERT_EQ(starved.LoadOAuth2Authentication(defaultName, held), QBLockFile::RecordKind::OAuth2);
        EXPECT_EQ(ReadFileBytes(lockFile.GetFilePath()), old);
        EXPECT_TRUE(wxFileName::FileExists(lockFile.GetFilePath() + "Ab3xYz"));
    }

    QBLockFile next;
    LogCapture log;
    ASSERT_TRUE(next.Load(key));
    wxString password = "correct horse";
    ASSERT_TRUE(next.CheckPassword(password));
    EXPECT_EQ(log.Texts(wxLOG_Warning),
              std::vector<wxString>{"1 newer company record that an earlier run could not store was taken into the "
                                    "credential file."})
        << log.Dump();
    EXPECT_FALSE(next.NewerThanFile(defaultName));
    OAuth2Record taken;
    ASSERT_EQ(next.LoadOAuth2Authentication(defaultName, taken), QBLockFile::RecordKind::OAuth2);
    EXPECT_EQ(RenewWith(taken.refreshToken), TokenOutcome::Granted);
    wxArrayString beside;
    wxDir::GetAllFiles(folder, &beside, "setup.dat?*");
    EXPECT_EQ(beside, wxArrayString(1, lockFile.GetFilePath() + ".bak"));
    EXPECT_NE(ReadFileBytes(lockFile.GetFilePath()), old);
}

// A token that is good, but not for the company at this host (the company is
// in the service's other environment): authorising again would not help.
TEST_F(OAuth2Client, CompanyTheTokenDoesNotReachIsReportedAndNothingChanges)
{
    Authorise();
    client.Disconnect();
    OAuth2Record record = Stored();
    record.companyId = "123146096291790";
    wxString name = defaultName;
    ASSERT_TRUE(lockFile.SaveOAuth2Authentication(name, record));
    user.Clear();
    user.choices.push_back(0);
    LogCapture log;
    EXPECT_FALSE(Connect());
    EXPECT_EQ(user.Count(Kind::Confirm), 0) << log.Dump();
    ASSERT_EQ(log.Errors().size(), 1u) << log.Dump();
    EXPECT_TRUE(log.Errors()[0].StartsWith("QuickBooks Online does not let Quillvault reach company ID "
                                           "123146096291790 (ApplicationAuthorizationFailed)."))
        << log.Dump();
    EXPECT_TRUE(log.Errors()[0].Contains(wxString::FromUTF8(sandbox.BaseURL()) + ")")) << log.Dump();
    EXPECT_TRUE(Stored().refreshToken == record.refreshToken);
}

TEST_F(OAuth2Client, AHiccupAtConnectChangesNothingAndAThrottleIsWaitedOut)
{
    Authorise();
    client.Disconnect();
    const OAuth2Record before = Stored();
    // A server error is asked again once, so it must come twice.
    const struct {
        const char* kind;
        int count;
    } hiccups[] = {{"fault", 2}, {"html", 2}, {"empty", 1}, {"malformed", 1}, {"502", 2}};
    for (const auto& [kind, count] : hiccups) {
        SCOPED_TRACE(kind);
        sandbox.Control("/_control/inject?count=" + std::to_string(count) + "&kind=" + kind);
        user.Clear();
        user.choices.push_back(0);
        LogCapture log;
        EXPECT_FALSE(Connect());
        EXPECT_EQ(user.Count(Kind::Confirm), 0) << log.Dump();
        ASSERT_EQ(log.Errors().size(), 1u) << log.Dump();
        EXPECT_TRUE(log.Errors()[0].StartsWith("QuickBooks Online is not answering properly")) << log.Dump();
        const OAuth2Record after = Stored();
        EXPECT_EQ(after.refreshToken, before.refreshToken);
        EXPECT_EQ(lockFile.GetNames().size(), 1u);
    }

    sandbox.Control("/_control/inject?count=2&kind=throttle");
    user.Clear();
    user.choices.push_back(0);
    LogCapture log;
    EXPECT_TRUE(Connect()) << log.Dump();
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
}

TEST(OAuth2Record, PlaintextRoundTripAndDamage)
{
    OAuth2Record record;
    record.companyId = "123146096291789";
    record.accessToken = "eyJlbmMiOiJBMTI4Q0JDLUhTMjU2IiwiYWxnIjoiZGlyIn0..abc_-";
    record.accessExpires = ParseUTC("2026-03-01T10:20:30Z");
    record.refreshToken = "AB11795234567RefreshToken";
    record.refreshExpires = ParseUTC("2026-06-09T10:20:30Z");
    record.authorised = ParseUTC("2025-12-31T23:59:59Z");
    ASSERT_TRUE(record.accessExpires.IsValid());
    std::string text;
    FormatOAuth2Record(record, text);
    EXPECT_EQ(text, "@oauth2,123146096291789," + record.accessToken + ",2026-03-01T10:20:30Z," + record.refreshToken +
                        ",2026-06-09T10:20:30Z,2025-12-31T23:59:59Z");
    OAuth2Record read;
    ASSERT_TRUE(ParseOAuth2Record(text, read));
    EXPECT_EQ(read.companyId, record.companyId);
    EXPECT_EQ(read.accessToken, record.accessToken);
    EXPECT_EQ(read.refreshToken, record.refreshToken);
    EXPECT_EQ(FormatUTC(read.accessExpires), "2026-03-01T10:20:30Z");
    EXPECT_EQ(FormatUTC(read.authorised), "2025-12-31T23:59:59Z");
    // Every character of the company ID is written, a NUL too.
    record.companyId = wxString::FromUTF8("12\0"
                                          "34",
                                          5);
    FormatOAuth2Record(record, text);
    ASSERT_TRUE(ParseOAuth2Record(text, read));
    EXPECT_EQ(read.companyId, record.companyId);

    struct Case {
        const char* plaintext;
        bool oauth2;
        bool parses;
        bool usable;
    };
    const Case cases[] = {
        {"123146096291789,token,secret,2025-01-01", false, false, false}, // OAuth 1.0a
        {"@oauth2x,1,a,2026-03-01T10:20:30Z,r,2999-01-01T00:00:00Z,2025-01-01T00:00:00Z", false, false, false},
        {"@oauth2,1,a,2026-03-01T10:20:30Z,r,2999-01-01T00:00:00Z,2025-01-01T00:00:00Z", true, true, true},
        {"@oauth2,1,a,2026-03-01T10:20:30Z,r,2001-01-01T00:00:00Z,2000-01-01T00:00:00Z", true, true, false},
        {"@oauth2,1,a,2026-03-01T10:20:30Z,r,2999-13-01T00:00:00Z,2025-01-01T00:00:00Z", true, true, false},
        {"@oauth2,1,a,2026-03-01T10:20:30Z,r,2999-01-01T00:00:00\xc3\xa9,2025-01-01T00:00:00Z", true, true, false},
        {"@oauth2,1,a,2026-03-01T10:20:30Z,r,2999-01-01T00:00:00Z", true, false, false},
        {"@oauth2,1,a,x,r,2999-01-01T00:00:00Z,2025-01-01T00:00:00Z,extra", true, false, false},
        {"@oauth2,,a,x,r,2999-01-01T00:00:00Z,2025-01-01T00:00:00Z", true, false, false},
        // A company ID beyond Unicode, which the toolkit decodes but cannot encode.
        {"@oauth2,1\xf4\xa0\xa0\xa0,a,2026-03-01T10:20:30Z,r,2999-01-01T00:00:00Z,2025-01-01T00:00:00Z", true, false,
         false},
        // Fields with commas or backslashes: escaped under their own marker.
        {"@oauth2e,1,a\\,b,2026-03-01T10:20:30Z,r\\\\,2999-01-01T00:00:00Z,2025-01-01T00:00:00Z", true, true, true},
        {"@oauth2e,1,a,b,2026-03-01T10:20:30Z,r,2999-01-01T00:00:00Z,2025-01-01T00:00:00Z", true, false, false},
        {"@oauth2,1,a,b,2026-03-01T10:20:30Z,r,2999-01-01T00:00:00Z,2025-01-01T00:00:00Z", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plaintext);
        EXPECT_EQ(IsOAuth2Record(c.plaintext), c.oauth2);
        OAuth2Record r;
        EXPECT_EQ(ParseOAuth2Record(c.plaintext, r), c.parses);
        EXPECT_EQ(c.parses && r.Usable(), c.usable);
    }
}

namespace {

// A new credential file under the password "pw", loaded and unlocked.
void OpenNewFile(QBLockFile& file, const wxString& key)
{
    wxString password = "pw";
    file.CreateFile(password);
    password = "pw";
    ASSERT_TRUE(file.Load(key));
    ASSERT_TRUE(file.CheckPassword(password));
}

} // namespace

// The OAuth 2.0 standard allows commas, backslashes and blanks in tokens:
// such a record is stored escaped and reads back whole, through the file too,
// while a record without them is written as before.
TEST(OAuth2Record, TokensWithCommasAreStoredWhole)
{
    const wxString key = wxString::FromUTF8(DecodeConsumerSetting(QV_CONSUMER_KEY_B64));
    QBLockFile file;
    OpenNewFile(file, key);
    const struct {
        std::string access, refresh;
        const char* marker;
    } cases[] = {
        {"a,b", "r,,x", "@oauth2e,"},
        {"a\\", "r\\,", "@oauth2e,"},
        {"a b!~", "r/=+", "@oauth2,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.access + " " + c.refresh);
        OAuth2Record record;
        record.companyId = "222";
        record.accessToken = c.access;
        record.refreshToken = c.refresh;
        record.accessExpires = ParseUTC("2026-03-01T10:20:30Z");
        record.refreshExpires = wxDateTime::Now() + wxDateSpan::Days(100);
        record.authorised = ParseUTC("2025-12-31T23:59:59Z");
        std::string text;
        FormatOAuth2Record(record, text);
        EXPECT_EQ(text.rfind(c.marker, 0), 0u) << text;
        wxString name = "Comma Co";
        ASSERT_TRUE(file.SaveOAuth2Authentication(name, record));
        QBLockFile again;
        ASSERT_TRUE(again.Load(key));
        wxString retry = "pw";
        ASSERT_TRUE(again.CheckPassword(retry));
        OAuth2Record read;
        ASSERT_EQ(again.LoadOAuth2Authentication(name, read), QBLockFile::RecordKind::OAuth2);
        EXPECT_TRUE(read.Usable());
        EXPECT_EQ(read.accessToken, c.access);
        EXPECT_EQ(read.refreshToken, c.refresh);
        EXPECT_EQ(FormatUTC(read.accessExpires), "2026-03-01T10:20:30Z");
        EXPECT_EQ(again.StoredCompanyId(name), "222");
    }
}

// Record times are UTC instants: the same in every season of every year,
// beyond 2037 too, and written back as they were read.
TEST(OAuth2Record, TimesAreExactUtcInstants)
{
    struct Case {
        const char* text;
        int64_t epochSeconds;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2024-05-01T10:00:00Z", 1714557600},
        {"2040-06-01T00:00:00Z", 2222121600},
        {"2400-02-29T12:34:56Z", 13574608496},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const wxDateTime time = ParseUTC(c.text);
        ASSERT_TRUE(time.IsValid());
        EXPECT_EQ(time.GetValue().GetValue(), c.epochSeconds * 1000);
        EXPECT_EQ(FormatUTC(time), c.text);
    }
}

TEST(OAuth2CredentialFile, HoldsBothKindsAndEachReadsAsItself)
{
    const wxString key = wxString::FromUTF8(DecodeConsumerSetting(QV_CONSUMER_KEY_B64));
    QBLockFile file;
    OpenNewFile(file, key);

    wxString oldName = "Old Style Ltd";
    ASSERT_TRUE(file.SaveAuthentication(oldName, "111", "tok1", "sec1", wxDateTime::Today()));
    OAuth2Record record;
    record.companyId = "222";
    record.accessToken = "access2";
    record.refreshToken = "refresh2";
    record.accessExpires = wxDateTime::Now() + wxTimeSpan::Hour();
    record.refreshExpires = wxDateTime::Now() + wxDateSpan::Days(100);
    record.authorised = wxDateTime::Now();
    wxString newName = "  New Style Ltd\n";
    ASSERT_TRUE(file.SaveOAuth2Authentication(newName, record));
    EXPECT_EQ(newName, "New Style Ltd");

    QBLockFile again;
    ASSERT_TRUE(again.Load(key));
    wxString password = "pw";
    ASSERT_TRUE(again.CheckPassword(password));
    EXPECT_EQ(again.GetNames().size(), 2u);

    OAuth2Record read;
    EXPECT_EQ(again.LoadOAuth2Authentication("New Style Ltd", read), QBLockFile::RecordKind::OAuth2);
    EXPECT_EQ(read.companyId, "222");
    EXPECT_EQ(read.refreshToken, "refresh2");
    EXPECT_TRUE(read.Usable());
    EXPECT_EQ(again.LoadOAuth2Authentication("Old Style Ltd", read), QBLockFile::RecordKind::OAuth1);
    EXPECT_EQ(again.LoadOAuth2Authentication("Nobody", read), QBLockFile::RecordKind::Unreadable);

    // The OAuth 1.0a reader still reads its record, and never takes the
    // other kind for a usable one.
    wxString realm;
    std::string token, tokenSecret;
    wxDateTime date;
    EXPECT_TRUE(again.LoadAuthentication("Old Style Ltd", realm, token, tokenSecret, date));
    EXPECT_EQ(token, "tok1");
    EXPECT_FALSE(again.LoadAuthentication("New Style Ltd", realm, token, tokenSecret, date));

    // Tokens are in the file only encrypted.
    const std::string bytes = ReadFileBytes(again.GetFilePath());
    for (const char* secret : {"access2", "refresh2", "tok1", "sec1"})
        EXPECT_EQ(bytes.find(secret), std::string::npos);
}

namespace {

// The service failing while a renewal is asked for, before a request (the
// access token near its end) or after the service refused it (it expired
// there first): the authorisation is fine, so nothing is stored or asked,
// no new consent starts, and what the user reads says to try later, or that
// the program's own credentials are at fault. No secret the service echoes
// is shown.
TEST_F(OAuth2Client, TokenEndpointTroubleIsNoLostAuthorisation)
{
    Authorise();
    client.Disconnect();
    const OAuth2Record before = Stored();
    const struct {
        const char* kind;
        const char* error;
    } faults[] = {
        {"fault", "QuickBooks Online is not answering properly (HTTP 500): the authorisation was not renewed"},
        {"html", "QuickBooks Online is not answering properly (HTTP 503)"},
        {"400", "QuickBooks Online is not answering properly (HTTP 400)"},
        {"echo", "QuickBooks Online is not answering properly (HTTP 400)"},
        {"reset", "QuickBooks Online could not be reached: the authorisation was not renewed; please try again later."},
        {"invalid_client", "QuickBooks Online does not accept this program's own OAuth 2.0 client ID or secret "
                           "(invalid_client)"},
    };
    for (const bool refusedFirst : {false, true}) {
        for (const auto& [kind, error] : faults) {
            SCOPED_TRACE(std::string(kind) + (refusedFirst ? ", after a refusal" : ", before a request"));
            if (refusedFirst)
                ASSERT_NE(sandbox.Control("/_control/expire-access"), "");
            else
                StoreChanged([](OAuth2Record& r) { r.accessExpires = wxDateTime::Now() + wxTimeSpan::Minutes(4); });
            // A connection reset before the answer is tried once more on a fresh one.
            sandbox.Control(std::string("/_control/inject?scope=tokens&count=") +
                            (std::string(kind) == "reset" ? "2" : "1") + "&kind=" + kind);
            user.Clear();
            user.choices.push_back(0);
            LogCapture log;
            EXPECT_FALSE(Connect());
            EXPECT_TRUE(client.ServiceTrouble());
            EXPECT_FALSE(client.AuthorisationLost());
            EXPECT_EQ(user.Count(Kind::Confirm), 0) << log.Dump();
            EXPECT_FALSE(Contains(Statuses(log), "Authentication failed - need to re-Authorise!")) << log.Dump();
            ASSERT_FALSE(log.Errors().empty());
            EXPECT_TRUE(log.Errors()[0].StartsWith(error)) << log.Dump();
            for (const auto& entry : log.Errors())
                EXPECT_FALSE(entry.Contains("Unexpected JSON response file format")) << log.Dump();
            ExpectNotLogged(log, {before.refreshToken, OAuth::URLEncode(before.refreshToken), ClientSecret()});
            EXPECT_EQ(Stored().refreshToken, before.refreshToken);
            sandbox.Control("/_control/inject?kind=clear");
        }
    }
    // The grant was never touched: the next try works.
    user.Clear();
    user.choices.push_back(0);
    LogCapture log;
    EXPECT_TRUE(Connect()) << log.Dump();
}

// A code presented twice: the service refuses it and may cancel what its
// first use granted, so the user is told to start again in the browser.
TEST_F(OAuth2Client, ACodeUsedTwiceSaysSo)
{
    ScriptPageConsent();
    LogCapture first;
    ASSERT_TRUE(Connect()) << first.Dump();
    const std::string used = lastCode;
    client.Disconnect();
    user.Clear();
    user.choices.push_back(1); // --NEW--
    user.confirmations.push_back(true);
    user.enterCodes = [used](wxString& companyId, wxString& code) {
        companyId = wxString::FromUTF8(defaultRealm);
        code = wxString::FromUTF8(used);
        return true;
    };
    LogCapture log;
    EXPECT_FALSE(Connect());
    ASSERT_FALSE(log.Errors().empty());
    EXPECT_TRUE(log.Errors()[0].StartsWith("This code was already used; authorise again in the browser."))
        << log.Dump();
    ExpectNotLogged(log, {used});
}

// The grant is cancelled elsewhere while a backup runs: the run ends saying
// so, without a complaint about the refusal's body on top.
TEST_F(OAuth2Client, AuthorisationLostMidRunEndsWithoutAStrayFormatError)
{
    Authorise();
    {
        EasyCurl other;
        OAuth2Tokens tokens(other, endpoints);
        ASSERT_EQ(tokens.Revoke(Stored().refreshToken), TokenOutcome::Granted);
    }
    TempDir out;
    LogCapture log;
    WorkerThread worker(nullptr);
    worker.client = &client;
    worker.outputFolder = out.Path();
    worker.saveJSON = true;
    worker.structuredJSON = true;
    EXPECT_NE(worker.RunHere(), "Downloaded 32 of 32 backup files.");
    EXPECT_TRUE(client.AuthorisationLost());
    for (const auto& entry : log.Errors())
        EXPECT_FALSE(entry.Contains("Unexpected JSON response file format")) << log.Dump();
}

// Names the service sends padded with blanks or line breaks are the stored
// name; a blank name is stored under a placeholder made from the company ID,
// and the files are named after it.
TEST_F(OAuth2Client, PaddedAndBlankCompanyNames)
{
    Authorise();
    const struct {
        const char* sent;
        wxString stored;
    } names[] = {
        {"Harbourview Bakery %26 Caf%C3%A9 %09%0A", defaultName},
        {"%20%09", "Unnamed company " + wxString(defaultRealm)},
    };
    for (const auto& [sent, stored] : names) {
        SCOPED_TRACE(stored.utf8_string());
        sandbox.Control(std::string("/_control/rename?name=") + sent);
        client.Disconnect();
        user.Clear();
        user.choices.push_back(static_cast<int>(lockFile.GetNames().size())); // --NEW--
        ScriptPageConsent();
        LogCapture log;
        ASSERT_TRUE(Connect()) << log.Dump();
        EXPECT_EQ(client.GetCompanyName(), stored);
        ASSERT_TRUE(lockFile.Reload());
        EXPECT_EQ(lockFile.GetNames().Index(stored), 0) << log.Dump();

        client.Disconnect();
        user.Clear();
        user.choices.push_back(0);
        ASSERT_TRUE(Connect()) << log.Dump();
        EXPECT_EQ(user.Count(Kind::YesNo), 0) << log.Dump();
        TempDir out;
        WorkerThread worker(nullptr);
        worker.client = &client;
        worker.outputFolder = out.Path();
        worker.saveJSON = true;
        worker.structuredJSON = true;
        EXPECT_EQ(worker.RunHere(), "Downloaded 32 of 32 backup files.") << log.Dump();
        EXPECT_TRUE(wxFileName::FileExists(worker.GetManifestPath())) << log.Dump();
        EXPECT_TRUE(wxFileName(worker.GetManifestPath()).GetFullName().StartsWith(SafeFileNamePart(stored)))
            << log.Dump();
    }
}

} // namespace
