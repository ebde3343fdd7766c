// The service client against the local sandbox: connecting, the
// authorisation flow, queries, renewal and cancellation. The sandbox checks
// every signature with oauthlib and logs every request it got.
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BuildSettings.h"
#include "Common/JsonDocument.h"
#include "QBCommon/Endpoints.h"
#include "QBCommon/OAuth.h"
#include "QBCommon/QBLockFile.h"
#include "QBCommon/QBOnline.h"
#include "support/LogCapture.h"
#include "support/LoopbackServers.h"
#include "support/Sandbox.h"
#include "support/ScriptedInteraction.h"
#include "support/TempDir.h"

static void PrintTo(const wxString& text, std::ostream* os)
{
    *os << '"' << text.utf8_string() << '"';
}

namespace {

using Kind = ScriptedInteraction::Kind;

const std::string defaultRealm = "123146096291789";
const std::string secondRealm = "123146096291790";
const wxString defaultName = wxString::FromUTF8("Harbourview Bakery & Caf\xc3\xa9");
const wxString secondName = "Larkspur Garden Supplies";

// One request as the sandbox logged it.
struct LoggedRequest {
    std::string path;
    std::string query;
    std::map<std::string, std::string> params;
    std::map<std::string, std::string> headers;
    int status = 0;
};

std::vector<LoggedRequest> ParseRequestLog(const std::string& text)
{
    std::vector<LoggedRequest> requests;
    JsonDocument doc;
    std::string error;
    if (!doc.Parse(text, error) || doc.Root().type() != simdjson::dom::element_type::ARRAY)
        return requests;
    const simdjson::dom::array entries = doc.Root().get_array().value_unsafe();
    for (simdjson::dom::element entry : entries) {
        LoggedRequest r;
        simdjson::dom::element member;
        if (JsonMember(entry, "path", member))
            r.path = JsonValueTextUTF8(member);
        if (JsonMember(entry, "query", member))
            r.query = JsonValueTextUTF8(member);
        if (JsonMember(entry, "status", member) && member.is_int64())
            r.status = static_cast<int>(member.get_int64().value_unsafe());
        for (const char* name : {"params", "headers"}) {
            if (!JsonMember(entry, name, member) || !member.is_object())
                continue;
            auto& target = std::string(name) == "params" ? r.params : r.headers;
            const simdjson::dom::object fields = member.get_object().value_unsafe();
            for (auto field : fields)
                target[std::string(field.key)] = JsonValueTextUTF8(field.value);
        }
        requests.push_back(r);
    }
    return requests;
}

wxArrayString Names(std::initializer_list<wxString> names)
{
    wxArrayString list;
    for (const auto& n : names)
        list.Add(n);
    return list;
}

class ServiceClient : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.Started());
        key = wxString::FromUTF8(DecodeConsumerSetting(QV_CONSUMER_KEY_B64));
        secret = wxString::FromUTF8(DecodeConsumerSetting(QV_CONSUMER_SECRET_B64));
        Endpoints endpoints = Endpoints::ForBaseURL(sandbox.BaseURL());
        endpoints.newAuthorisations = AuthProtocol::OAuth1;
        client.SetEndpoints(endpoints);
        client.SetUserInteraction(&user);
        lockFile.SetUserInteraction(&user);
        wxString password = "correct horse";
        lockFile.CreateFile(password);
        password = "correct horse";
        ASSERT_TRUE(lockFile.Load(key));
        ASSERT_TRUE(lockFile.CheckPassword(password));
    }

    // The user consents in the browser to `realm` and types in the codes the
    // callback page shows.
    void ScriptConsent(const std::string& realm = defaultRealm, const wxString& typedCompanyId = wxString())
    {
        user.confirmations.push_back(true);
        user.enterCodes = [this, realm, typedCompanyId](wxString& companyId, wxString& code) {
            const wxString url = user.Last(Kind::Browser).text;
            const wxString prefix = wxString::FromUTF8(sandbox.BaseURL()) + "/Connect/Begin?oauth_token=";
            if (!url.StartsWith(prefix))
                return false;
            const std::string token = OAuth::URLDecode(std::string(url.Mid(prefix.length()).utf8_str()));
            const std::string answer =
                sandbox.Control("/_control/consent?oauth_token=" + OAuth::URLEncode(token) + "&realm=" + realm);
            JsonDocument doc;
            std::string error;
            simdjson::dom::element verifier, realmId;
            if (!doc.Parse(answer, error) || !JsonMember(doc.Root(), "oauth_verifier", verifier) ||
                !JsonMember(doc.Root(), "realmId", realmId))
                return false;
            companyId = typedCompanyId.empty() ? JsonValueText(realmId) : typedCompanyId;
            code = JsonValueText(verifier);
            return true;
        };
    }

    bool Connect() { return client.Connect(&lockFile, key, secret); }

    // Authorises the company and leaves the client connected to it.
    void Authorise(const std::string& realm = defaultRealm)
    {
        LogCapture quiet;
        ScriptConsent(realm);
        ASSERT_TRUE(Connect());
        user.Clear();
        sandbox.Control("/_control/requests?clear=1");
    }

    std::vector<LoggedRequest> Requests() { return ParseRequestLog(sandbox.Control("/_control/requests?clear=1")); }

    // The stored record of `name`: realm, token and secret.
    bool StoredRecord(const wxString& name, wxString& realm, std::string& token, std::string& tokenSecret)
    {
        wxDateTime date;
        return lockFile.LoadAuthentication(name, realm, token, tokenSecret, date);
    }

    static std::vector<wxString> Statuses(const LogCapture& log) { return log.Texts(wxLOG_Status); }

    static bool Contains(const std::vector<wxString>& texts, const wxString& text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // No log entry of any level carries one of `secrets`.
    static void ExpectNotLogged(const LogCapture& log, const std::vector<std::string>& secrets)
    {
        for (const auto& entry : log.Entries()) {
            for (const auto& s : secrets) {
                if (!s.empty()) {
                    EXPECT_EQ(entry.text.utf8_string().find(s), std::string::npos)
                        << "secret in log entry: " << entry.text.utf8_string();
                }
            }
        }
    }

    Sandbox sandbox{{"--profile", "tiny"}};
    ScriptedInteraction user;
    QBLockFile lockFile;
    QBOnline client;
    wxString key, secret;
};

} // namespace

TEST_F(ServiceClient, AuthorisesThroughBrowserAndCodesThenConnectsToTheStoredCompany)
{
    ScriptConsent();
    LogCapture log;
    ASSERT_TRUE(Connect()) << log.Dump();

    EXPECT_EQ(client.GetCompanyName(), defaultName);
    EXPECT_EQ(client.GetRealmID(), defaultRealm);
    EXPECT_EQ(client.GetAuthorisationAge(), 0);
    EXPECT_EQ(Statuses(log), (std::vector<wxString>{"Choosing company...", "", "New Authorisation...", "",
                                                    "Starting default browser...", "Confirming authorisation...",
                                                    "Connecting...", "Connected."}));
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();

    // What the user was asked, in order: no chooser for an empty file.
    ASSERT_EQ(user.Asked().size(), 4u);
    EXPECT_EQ(user.Asked()[0].kind, Kind::Confirm);
    EXPECT_EQ(user.Asked()[0].caption, "Initiating Browser Connection");
    EXPECT_EQ(user.Asked()[0].text,
              "Quillvault is about to open a web browser window to connect with QuickBooks Online.\n\n"
              "When you log into QuickBooks in the browser, you will be asked to Authorise Quillvault\n"
              "to access your account.\nAfter you have Authorised access, you will receive an acess code to copy "
              "from\nthe browser into Quillvault.\n\nPlease click OK to proceed.");
    EXPECT_EQ(user.Asked()[1].kind, Kind::Browser);
    EXPECT_EQ(user.Asked()[2].kind, Kind::Wait);
    EXPECT_EQ(user.Asked()[2].text, "2000");
    EXPECT_EQ(user.Asked()[3].kind, Kind::Codes);
    EXPECT_EQ(user.Asked()[3].caption, "Enter QuickBooks Authorisation Codes");

    // What was sent: signed token requests (the sandbox refuses bad
    // signatures), then the company information.
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/oauth/v1/get_request_token");
    EXPECT_EQ(requests[0].params.at("oauth_callback"), sandbox.BaseURL() + "/soft/Quillvault/authorised.html");
    EXPECT_EQ(requests[0].params.count("oauth_token"), 0u);
    EXPECT_EQ(requests[1].path, "/oauth/v1/get_access_token");
    EXPECT_EQ(requests[1].params.count("oauth_verifier"), 1u);
    EXPECT_EQ(requests[2].path, "/v3/company/" + defaultRealm + "/companyinfo/" + defaultRealm);
    EXPECT_EQ(requests[2].headers.count("Accept") ? requests[2].headers.at("Accept") : "", "*/*");
    for (const auto& r : requests)
        EXPECT_EQ(r.status, 200) << r.path;

    // Stored under the received name; neither secret reached the log.
    ASSERT_EQ(lockFile.GetNames().size(), 1u);
    EXPECT_EQ(lockFile.GetNames()[0], defaultName);
    wxString realm;
    std::string token, tokenSecret;
    ASSERT_TRUE(StoredRecord(defaultName, realm, token, tokenSecret));
    EXPECT_EQ(realm, defaultRealm);
    ExpectNotLogged(log, {tokenSecret, std::string(secret.utf8_str())});

    // Disconnect wipes everything; the chooser then offers the company.
    client.Disconnect();
    EXPECT_EQ(client.GetAuthorisationAge(), -1);
    EXPECT_EQ(client.GetRealmID(), "");
    EXPECT_EQ(client.GetCompanyName(), "");

    user.Clear();
    user.choices.push_back(0);
    log.Clear();
    ASSERT_TRUE(Connect()) << log.Dump();
    ASSERT_EQ(user.Asked().size(), 1u);
    EXPECT_EQ(user.Asked()[0].kind, Kind::Choose);
    EXPECT_EQ(user.Asked()[0].choices, (Names({defaultName, "--NEW--"})));
    EXPECT_EQ(Statuses(log), (std::vector<wxString>{"Choosing company...", "", "Connecting...", "Connected."}));
    EXPECT_EQ(client.GetCompanyName(), defaultName);
    EXPECT_EQ(client.GetRealmID(), defaultRealm);
    const auto again = Requests();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].params.at("oauth_token"), token);
}

TEST_F(ServiceClient, ExpiredRecordStartsTheFlowWithoutAnyDataRequest)
{
    wxString name = "Old Company";
    ASSERT_TRUE(lockFile.SaveAuthentication(name, wxString(defaultRealm), "token", "secret",
                                            wxDateTime::Today() - wxDateSpan::Days(180)));
    user.choices.push_back(0); // the stored company; the browser notice is then cancelled
    LogCapture log;
    EXPECT_FALSE(Connect());
    EXPECT_TRUE(Contains(Statuses(log), "Authentication expired - need to re-Authorise!")) << log.Dump();
    EXPECT_EQ(user.Count(Kind::Confirm), 1);
    EXPECT_EQ(user.Count(Kind::Browser), 0);
    for (const auto& r : Requests())
        EXPECT_EQ(r.path, "/oauth/v1/get_request_token");
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.GetCompanyName(), "");
}

TEST_F(ServiceClient, RefusedTokenStartsTheFlowAndNetworkFailureDoesNot)
{
    wxString name = defaultName;
    ASSERT_TRUE(
        lockFile.SaveAuthentication(name, wxString(defaultRealm), "forgedToken", "forgedSecret", wxDateTime::Today()));

    user.choices.push_back(0);
    LogCapture log;
    EXPECT_FALSE(Connect());
    EXPECT_TRUE(Contains(Statuses(log), "Authentication failed - need to re-Authorise!")) << log.Dump();
    EXPECT_EQ(user.Count(Kind::Confirm), 1);
    const auto requests = Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].status, 401);
    EXPECT_EQ(requests[1].path, "/oauth/v1/get_request_token");
    EXPECT_TRUE(log.Errors().empty()) << log.Dump(); // the check did not report

    // Nobody listens: the transport error is shown and no flow starts.
    client.SetEndpoints(Endpoints::ForBaseURL("http://127.0.0.1:" + std::to_string(ClosedLoopbackPort())));
    user.Clear();
    user.choices.push_back(0);
    log.Clear();
    EXPECT_FALSE(Connect());
    EXPECT_EQ(user.Count(Kind::Confirm), 0);
    EXPECT_TRUE(Contains(Statuses(log), "Network Error!"));
    ASSERT_EQ(log.Errors().size(), 1u) << log.Dump();
    EXPECT_TRUE(log.Errors()[0].StartsWith("Network Error: ")) << log.Dump();
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.GetRealmID(), "");
    EXPECT_EQ(client.GetCompanyName(), "");
}

TEST_F(ServiceClient, CompanyNameChangeIsOfferedAndSavedOnlyOnYes)
{
    Authorise();
    client.Disconnect();

    // A long name full of path characters travels through the question and
    // the credential file unharmed.
    const wxString newName = wxString::FromUTF8("../..\\R\xc3\xa9sum\xc3\xa9:*?<>|/") + wxString('n', 10000);
    ASSERT_NE(sandbox.Control("/_control/rename?realm=" + defaultRealm +
                              "&name=" + OAuth::URLEncode(std::string(newName.utf8_str()))),
              "");
    const wxString question = "Company name mismatch!\n\nExpected: " + defaultName + "\nReceived: " + newName +
                              "\nDo you want to accept and save the new name?\n";

    user.choices.push_back(0);
    user.yesNo.push_back(false);
    ASSERT_TRUE(Connect());
    EXPECT_EQ(user.Last(Kind::YesNo).caption, "Company Name Change");
    EXPECT_EQ(user.Last(Kind::YesNo).text, question);
    EXPECT_EQ(client.GetCompanyName(), defaultName);
    EXPECT_EQ(lockFile.GetNames(), Names({defaultName}));

    user.Clear();
    user.choices.push_back(0);
    user.yesNo.push_back(true);
    ASSERT_TRUE(Connect());
    EXPECT_EQ(user.Count(Kind::YesNo), 1);
    EXPECT_EQ(client.GetCompanyName(), newName);
    EXPECT_TRUE(client.IsConnected());
    // The company's record now goes by the new name; the old name, whose
    // token no longer works, is gone.
    EXPECT_EQ(lockFile.GetNames(), Names({newName}));
    {
        QBLockFile reread;
        ASSERT_TRUE(reread.Load(key));
        EXPECT_EQ(reread.GetNames(), Names({newName}));
    }

    // Letter case alone counts as a change.
    ASSERT_NE(sandbox.Control("/_control/rename?realm=" + defaultRealm +
                              "&name=" + OAuth::URLEncode(std::string(newName.Upper().utf8_str()))),
              "");
    user.Clear();
    user.choices.push_back(0); // the record stored under the new name
    ASSERT_TRUE(Connect());
    EXPECT_EQ(user.Count(Kind::YesNo), 1);
    EXPECT_EQ(client.GetCompanyName(), newName);
}

TEST_F(ServiceClient, QuerySendsOnlyTheEncodedQueryAndRecognisesThrottlingAndFaults)
{
    Authorise();
    LogCapture log;
    ASSERT_TRUE(client.GetQueryToFile("select * from Customer STARTPOSITION 1 MAXRESULTS 1000", false)) << log.Dump();
    EXPECT_TRUE(client.GetQueryToFile(wxString::FromUTF8("select * from Term STARTPOSITION 1 MAXRESULTS 1000"), true));
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/v3/company/" + defaultRealm + "/query");
    EXPECT_NE(requests[0].query.find("query=select%20%2A%20from%20Customer%20STARTPOSITION%201%20MAXRESULTS%201000"),
              std::string::npos)
        << requests[0].query;
    for (const auto& p : requests[0].params)
        EXPECT_TRUE(p.first == "query" || p.first.rfind("oauth_", 0) == 0) << p.first;
    EXPECT_EQ(requests[0].status, 200);
    EXPECT_EQ(requests[1].headers.at("Accept"), "application/json");
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();

    // Throttling: XML fault 3001, also to a JSON request; silent, flag set.
    sandbox.Control("/_control/inject?kind=throttle&count=2");
    for (bool json : {false, true}) {
        EXPECT_FALSE(client.GetQueryToFile("select * from Customer", json));
        EXPECT_TRUE(client.IsThrottled());
    }
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
    // Throttling answered in JSON to a JSON request, as the service may.
    sandbox.Control("/_control/rate-limit?json=1");
    sandbox.Control("/_control/inject?kind=throttle&count=1");
    EXPECT_FALSE(client.GetQueryToFile("select * from Customer", true));
    EXPECT_TRUE(client.IsThrottled());
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
    sandbox.Control("/_control/rate-limit?json=0");

    // A service fault comes with its decoded error, in JSON as in XML (each
    // request is asked again once).
    sandbox.Control("/_control/inject?kind=fault&count=4");
    EXPECT_FALSE(client.GetQueryToFile("select * from Customer", true));
    EXPECT_FALSE(client.IsThrottled());
    ASSERT_EQ(log.Errors().size(), 2u) << log.Dump();
    EXPECT_EQ(log.Errors()[0], "Unexpected JSON response file format");
    EXPECT_TRUE(log.Errors()[1].StartsWith("Intuit Fault:SystemFault, Error Code:10000\n")) << log.Dump();
    log.Clear();
    EXPECT_FALSE(client.GetQueryToFile("select * from Customer", false));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_TRUE(log.Errors()[0].StartsWith("Intuit Fault:SystemFault, Error Code:10000\n")) << log.Dump();

    // The next good page clears the flag again.
    log.Clear();
    EXPECT_TRUE(client.GetQueryToFile("select * from Customer", false));
    EXPECT_FALSE(client.IsThrottled());

    // Not connected: nothing is sent.
    client.Disconnect();
    Requests();
    EXPECT_FALSE(client.GetQueryToFile("select * from Customer", false));
    EXPECT_EQ(log.Errors(), std::vector<wxString>{"Not connected to QuickBooks Online!"});
    EXPECT_TRUE(Requests().empty());
}

// A page that keeps arriving above the slowest speed ends at the overall
// limit of data pages and says so.
TEST_F(ServiceClient, APageThatKeepsArrivingEndsAtThePageLimit)
{
    Authorise();
    EasyCurl& transfer = client.GetTransfer();
    TransferLimits limits = transfer.GetLimits();
    limits.stallSeconds = 60;
    limits.pageSeconds = 2;
    transfer.SetLimits(limits);
    // 16 bytes every 50 ms, well above 100 bytes a second.
    sandbox.Control("/_control/inject?kind=trickle&ms=50&count=2&scope=all");
    LogCapture log;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.GetQueryToFile("select * from Customer STARTPOSITION 1 MAXRESULTS 1000", false));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    ASSERT_EQ(log.Errors().size(), 1u) << log.Dump();
    EXPECT_TRUE(log.Errors()[0].StartsWith("Network Error: The server did not finish its answer within 2 seconds."))
        << log.Dump();
}

// The service asks for a request that met its own failure to be sent once
// more, and a broken connection is as likely to pass; only a second failure
// in a row is reported.
TEST_F(ServiceClient, APassingFaultIsAskedAgainOnce)
{
    Authorise();
    for (const std::string kind : {"fault", "502", "reset", "break"}) {
        SCOPED_TRACE(kind);
        Requests();
        sandbox.Control("/_control/inject?kind=" + kind + "&count=1");
        LogCapture log;
        EXPECT_TRUE(client.GetQueryToFile("select * from Customer", false)) << log.Dump();
        EXPECT_TRUE(log.Errors().empty()) << log.Dump();
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].status, 200);
    }
    for (const std::string kind : {"fault", "break"}) {
        SCOPED_TRACE(kind);
        sandbox.Control("/_control/inject?kind=" + kind + "&count=2");
        LogCapture log;
        EXPECT_FALSE(client.GetQueryToFile("select * from Customer", false));
        ASSERT_EQ(log.Errors().size(), 1u) << log.Dump();
        EXPECT_TRUE(log.Errors()[0].StartsWith(kind == "fault" ? "Intuit Fault:SystemFault" : "Network Error: "))
            << log.Dump();
        EXPECT_EQ(Requests().size(), 2u);
    }
}

TEST_F(ServiceClient, RenewalRefusedInsideTheWindowKeepsTheOldTokenAndSucceedsInIt)
{
    Authorise();
    wxString realm;
    std::string oldToken, oldSecret;
    ASSERT_TRUE(StoredRecord(defaultName, realm, oldToken, oldSecret));

    LogCapture log;
    EXPECT_FALSE(client.ReAuthorise());
    EXPECT_EQ(log.Errors(), std::vector<wxString>{"Error Code:212\nToken Refresh Window Out of Bounds\n"});
    EXPECT_TRUE(client.IsConnected());
    wxString name;
    EXPECT_TRUE(client.GetCompanyInfo(name, true, false)) << log.Dump();

    ASSERT_NE(sandbox.Control("/_control/age-tokens?days=160"), "");
    log.Clear();
    ASSERT_TRUE(client.ReAuthorise()) << log.Dump();
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(client.GetAuthorisationAge(), 0);
    std::string newToken, newSecret;
    ASSERT_TRUE(StoredRecord(defaultName, realm, newToken, newSecret));
    EXPECT_NE(newToken, oldToken);
    EXPECT_NE(newSecret, oldSecret);
    // The answer carried the new secret; it is neither logged nor left on disk.
    ExpectNotLogged(log, {newSecret});
    EXPECT_EQ(ReadFileBytes(client.GetResponseFilePath()).find(newSecret), std::string::npos);

    Requests();
    EXPECT_TRUE(client.GetCompanyInfo(name, true, false)) << log.Dump();
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].params.at("oauth_token"), newToken);
}

TEST_F(ServiceClient, RenewalGrantedWithoutATokenCannotBeStoredAndDisconnects)
{
    Authorise();
    FixedAnswerServer answer("<ReconnectResponse><ErrorCode>0</ErrorCode></ReconnectResponse>");
    Endpoints endpoints = client.GetEndpoints();
    endpoints.reconnectURL = answer.BaseURL() + "/api/v1/connection/reconnect";
    client.SetEndpoints(endpoints);

    LogCapture log;
    EXPECT_FALSE(client.ReAuthorise());
    EXPECT_EQ(answer.Requests(), 1);
    EXPECT_EQ(log.Errors(),
              (std::vector<wxString>{"File not loaded or no data to save.", "Error saving authorisation."}));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.GetRealmID(), "");
}

TEST_F(ServiceClient, CancelledAuthorisationIsRefusedAtTheNextConnect)
{
    Authorise();
    LogCapture log;
    ASSERT_TRUE(client.DeAuthorise()) << log.Dump();
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.GetAuthorisationAge(), -1);
    EXPECT_FALSE(client.DeAuthorise());
    EXPECT_EQ(log.Errors(), std::vector<wxString>{"Not connected to QuickBooks."});
    EXPECT_EQ(Requests().size(), 1u);

    // The record stays; the service refuses its tokens.
    user.choices.push_back(0);
    log.Clear();
    EXPECT_FALSE(Connect());
    EXPECT_TRUE(Contains(Statuses(log), "Authentication failed - need to re-Authorise!")) << log.Dump();
    EXPECT_EQ(user.Count(Kind::Confirm), 1);
    EXPECT_EQ(lockFile.GetNames(), Names({defaultName}));
}

TEST_F(ServiceClient, BadTokenResponsesEndTheFlowWithTheirReport)
{
    // A request token cut in half: no browser is opened.
    user.confirmations.push_back(true);
    sandbox.Control("/_control/inject?kind=malformed&count=1&scope=all");
    LogCapture log;
    EXPECT_FALSE(Connect());
    EXPECT_EQ(user.Asked().size(), 0u);
    EXPECT_TRUE(Contains(Statuses(log), "Authorisation failed!"));
    ASSERT_EQ(log.Errors().size(), 2u) << log.Dump();
    EXPECT_TRUE(log.Errors()[1].StartsWith("Failed to receive valid request token:\n\noauth_token=")) << log.Dump();

    // A secret in a refused response is masked.
    FixedAnswerServer answer("oauth_token_secret=VerySecretValue42&oauth_callback_confirmed=true");
    Endpoints endpoints = client.GetEndpoints();
    endpoints.requestTokenURL = answer.BaseURL() + "/oauth/v1/get_request_token";
    client.SetEndpoints(endpoints);
    log.Clear();
    EXPECT_FALSE(Connect());
    EXPECT_EQ(user.Asked().size(), 0u);
    EXPECT_EQ(log.Errors(), (std::vector<wxString>{"Couldn't find oauth_token in response\n",
                                                   "Failed to receive valid request token:\n\n"
                                                   "oauth_token_secret=****&oauth_callback_confirmed=true"}));
    ExpectNotLogged(log, {"VerySecretValue42"});
}

TEST_F(ServiceClient, CodesForAnotherCompanyAreRefusedAndNothingIsStored)
{
    // Consent given for one company, the other's ID typed in.
    ScriptConsent(defaultRealm, wxString(secondRealm));
    LogCapture log;
    EXPECT_FALSE(Connect());
    EXPECT_TRUE(Contains(Statuses(log), "Authentication failed!"));
    const auto errors = log.Errors();
    ASSERT_GE(errors.size(), 2u) << log.Dump();
    EXPECT_EQ(errors[errors.size() - 2], "CompanyInfo: Invalid format. (HTTP status 403)");
    EXPECT_EQ(errors.back(), "Authentication failed!");
    EXPECT_TRUE(lockFile.GetNames().empty());
    EXPECT_FALSE(client.IsConnected());

    // A wrong code: the access token is refused.
    user.Clear();
    user.confirmations.push_back(true);
    user.enterCodes = [](wxString& companyId, wxString& code) {
        companyId = defaultRealm;
        code = "not-the-verifier";
        return true;
    };
    log.Clear();
    EXPECT_FALSE(Connect());
    EXPECT_TRUE(Contains(Statuses(log), "Authorisation failed!"));
    ASSERT_EQ(log.Errors().size(), 2u) << log.Dump();
    EXPECT_EQ(log.Errors()[0], "Couldn't find oauth_token in response\n");
    EXPECT_TRUE(log.Errors()[1].StartsWith("Failed to receive valid access token:\n\noauth_problem=")) << log.Dump();
}

// The company-info and renewal answers are read like every other XML: a body
// nested 200,000 levels ended the program in the document's destructor.
TEST_F(ServiceClient, DeepCompanyInfoAndRenewalAnswersAreErrorEntries)
{
    Authorise();
    std::string deep = "<?xml version=\"1.0\"?>";
    for (int i = 0; i < 200000; ++i)
        deep += "<IntuitResponse>";
    FixedAnswerServer answer(deep);
    Endpoints endpoints = client.GetEndpoints();
    endpoints.dataBaseURL = answer.BaseURL() + "/v3/company/";
    endpoints.reconnectURL = answer.BaseURL() + "/api/v1/connection/reconnect";
    client.SetEndpoints(endpoints);

    LogCapture log;
    wxString name;
    EXPECT_FALSE(client.GetCompanyInfo(name, true, false));
    ASSERT_GE(log.Errors().size(), 2u) << log.Dump();
    EXPECT_EQ(log.Errors().front(), "XML document nested too deeply (more than 1024 levels)");
    EXPECT_EQ(log.Errors().back(), "CompanyInfo: Invalid format.");
    log.Clear();
    EXPECT_FALSE(client.ReAuthorise());
    EXPECT_EQ(answer.Requests(), 2);
    ASSERT_GE(log.Errors().size(), 2u) << log.Dump();
    EXPECT_EQ(log.Errors()[0], "XML document nested too deeply (more than 1024 levels)");
    EXPECT_EQ(log.Errors()[1], "Invalid XML format.");
}

// A gateway's page in place of the company info names its HTTP status.
TEST_F(ServiceClient, CompanyInfoErrorNamesTheHttpStatus)
{
    Authorise();
    for (const std::string kind : {"html", "502"}) {
        SCOPED_TRACE(kind);
        sandbox.Control("/_control/inject?kind=" + kind + "&count=2");
        LogCapture log;
        wxString name;
        EXPECT_FALSE(client.GetCompanyInfo(name, true, false));
        const wxString status = kind == "html" ? "503" : kind;
        ASSERT_FALSE(log.Errors().empty());
        EXPECT_EQ(log.Errors().back(), "CompanyInfo: Invalid format. (HTTP status " + status + ")") << log.Dump();
    }
}

// A token answer holding bytes that decode beyond U+10FFFF is shown readably
// in the error entry; it was an empty text and a toolkit assertion.
TEST_F(ServiceClient, TokenAnswerBeyondUnicodeIsReportedReadably)
{
    FixedAnswerServer answer("oauth_problem=\xF4\x90\x80\x80");
    Endpoints endpoints = client.GetEndpoints();
    endpoints.requestTokenURL = answer.BaseURL() + "/oauth/v1/get_request_token";
    client.SetEndpoints(endpoints);
    user.confirmations.push_back(true);
    LogCapture log;
    EXPECT_FALSE(Connect());
    ASSERT_EQ(log.Errors().size(), 2u) << log.Dump();
    EXPECT_EQ(log.Errors()[1],
              wxString(L"Failed to receive valid request token:\n\noauth_problem=\u00F4\u0090\u0080\u0080"));
}
