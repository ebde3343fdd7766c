// Response checks and decoders of the service client, on bodies written
// straight into the response file: no network.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/utils.h>

#include "BuildSettings.h"
#include "Common/JsonDocument.h"
#include "QBCommon/Endpoints.h"
#include "QBCommon/QBOnline.h"
#include "support/HeldFiles.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

// Readable failure output for texts.
static void PrintTo(const wxString& text, std::ostream* os)
{
    *os << '"' << text.utf8_string() << '"';
}

namespace {

const std::string throttleFault =
    R"(<IntuitResponse time="2016-10-27T15:07:56.120-07:00" xmlns="http://schema.intuit.com/finance/v3">
  <Fault type="SERVICE">
    <Error code="3001">
      <Message>message=ThrottleExceeded; errorCode=003001; statusCode=403</Message>
      <Detail>The request limit was reached.  Try again later</Detail>
    </Error>
  </Fault>
</IntuitResponse>)";

const std::string validationFault = R"(<IntuitResponse xmlns="http://schema.intuit.com/finance/v3">
	<Fault type="ValidationFault">
		<Error code="4001">
			<Message>Invalid query</Message>
			<Detail>QueryValidationError: value 0 is too small. Min allowed value is 1</Detail>
		</Error>
	</Fault>
</IntuitResponse>)";

std::vector<wxString> ErrorsAfterCheck(QBOnline& client, const std::string& body, bool query, bool report, bool json,
                                       bool& result)
{
    EXPECT_TRUE(WriteFileBytes(client.GetResponseFilePath(), body));
    LogCapture log;
    result = client.CheckFormat(query, report, json);
    return log.Errors();
}

wxXmlDocument ParseXml(const std::string& text)
{
    wxXmlDocument doc;
    wxStringInputStream in(wxString::FromUTF8(text));
    doc.Load(in);
    return doc;
}

} // namespace

TEST(QBOnlineCheckFormat, BodiesGetTheirVerdictAndExactMessages)
{
    QBOnline client;
    const std::string binary("\x89PNG\r\n\x1a\n\x01\x02\xff\xfe", 12);
    const std::string bigXml = "<?xml version=\"1.0\"?><IntuitResponse><QueryResponse maxResults=\"1000\">" +
                               std::string(5 * 1024 * 1024, ' ') + "</QueryResponse></IntuitResponse>";
    const std::string bigJunk(5 * 1024 * 1024, 'x');
    const std::string lateJson = "{\"time\":\"" + std::string(300, 'a') + "\",\"QueryResponse\":{}}";
    const wxString latin1Binary(binary.data(), wxConvISO8859_1, binary.size());

    struct Case {
        const char* what;
        std::string body;
        bool query, json;
        bool expected;
        std::vector<wxString> errors;
    };
    const std::vector<Case> cases = {
        {"empty", "", true, false, false, {"Empty response file."}},
        {"empty, JSON", "", true, true, false, {"Empty response file."}},
        {"binary",
         binary,
         true,
         false,
         false,
         {"Invalid response contents:\n" + latin1Binary, "Invalid Response File Format"}},
        {"plain text, JSON",
         "Service Unavailable",
         true,
         true,
         false,
         {"Invalid response contents:\nService Unavailable", "Invalid Response File Format"}},
        {"5 MB of junk: only the head is read",
         bigJunk,
         true,
         false,
         false,
         {"Invalid response contents:\n" + wxString('x', 200), "Invalid Response File Format"}},
        {"5 MB page: only the head is looked at", bigXml, true, false, true, {}},
        {"truncated before the name", "<IntuitResponse><QueryRes", true, false, false, {"Invalid XML format."}},
        {"truncated after the name passes the head check",
         "<IntuitResponse><QueryResponse maxResults=\"3\"><Customer><Id>1",
         true,
         false,
         true,
         {}},
        {"HTML error page",
         "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>502</body></html>",
         true,
         false,
         false,
         {"Invalid XML format."}},
        {"well-formed XML of another root",
         "<PlatformResponse><ErrorCode>0</ErrorCode></PlatformResponse>",
         true,
         false,
         false,
         {"XML file is not valid IntuitResponse."}},
        {"IntuitResponse without a fault",
         "<IntuitResponse><Other/></IntuitResponse>",
         true,
         false,
         false,
         {"Unable to decipher Intuit response."}},
        {"fault",
         validationFault,
         true,
         false,
         false,
         {"Intuit Fault:ValidationFault, Error Code:4001\nInvalid query\nQueryValidationError: value 0 is too small. "
          "Min allowed value is 1\n"}},
        {"fault without Error, then nothing decoded",
         "<IntuitResponse><Fault type=\"SERVICE\"/></IntuitResponse>",
         true,
         false,
         false,
         {"Intuit Fault:SERVICE, Error Code:\n\n\n", "Unable to decipher Intuit response."}},
        {"XML fault to a JSON request is decoded",
         validationFault,
         true,
         true,
         false,
         {"Intuit Fault:ValidationFault, Error Code:4001\nInvalid query\nQueryValidationError: value 0 is too small. "
          "Min allowed value is 1\n"}},
        {"company information", "<IntuitResponse><CompanyInfo><CompanyName>A</CompanyName>", false, false, true, {}},
        {"company information wanted, query page given",
         "<IntuitResponse><QueryResponse/></IntuitResponse>",
         false,
         false,
         false,
         {"Unable to decipher Intuit response."}},
        {"JSON page", "{\"QueryResponse\":{\"maxResults\":1}}", true, true, true, {}},
        {"JSON page, name beyond the head", lateJson, true, true, false, {"Unexpected JSON response file format"}},
        {"JSON fault: its error follows",
         R"({"Fault":{"Error":[{"Message":"Invalid query","Detail":"QueryValidationError: invalid context )"
         R"(declaration: Custmoer","code":"4001"}],"type":"ValidationFault"},"time":"2020-09-29T06:52:56.527-07:00"})",
         true,
         true,
         false,
         {"Unexpected JSON response file format",
          "Intuit Fault:ValidationFault, Error Code:4001\nInvalid query\nQueryValidationError: invalid context "
          "declaration: Custmoer\n"}},
        {"JSON without a fault", "{\"Other\":{}}", true, true, false, {"Unexpected JSON response file format"}},
        {"JSON fault to an XML request",
         "{\"Fault\":{\"Error\":[{\"code\":\"4001\"}],\"type\":\"ValidationFault\"}}",
         true,
         false,
         false,
         {"Invalid response contents:\n{\"Fault\":{\"Error\":[{\"code\":\"4001\"}],\"type\":\"ValidationFault\"}}",
          "Invalid Response File Format"}},
        {"JSON company information", "{\"CompanyInfo\":{\"CompanyName\":\"A\"}}", false, true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool result = !c.expected;
        const auto errors = ErrorsAfterCheck(client, c.body, c.query, true, c.json, result);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(errors, c.errors);
        EXPECT_FALSE(client.IsThrottled());
    }
}

TEST(QBOnlineCheckFormat, MissingResponseFileIsReportedWithItsPath)
{
    if (!HeldFilesCanBeRemoved())
        GTEST_SKIP() << "the response file cannot go missing while the client holds it";
    QBOnline client;
    wxRemoveFile(client.GetResponseFilePath());
    LogCapture log;
    EXPECT_FALSE(client.CheckFormat(true, true, false));
    EXPECT_EQ(log.Errors(), std::vector<wxString>{"Error - Failed to open file:\n" + client.GetResponseFilePath()});
}

TEST(QBOnlineCheckFormat, ThrottlingFaultSetsTheFlagSilentlyOnlyWhenReporting)
{
    QBOnline client;
    const std::string otherCodeThrottle = R"(<IntuitResponse><Fault type="SERVICE"><Error code="429">
        <Message>ThrottleExceeded</Message><Detail>slow down</Detail></Error></Fault></IntuitResponse>)";
    for (const auto& body : {throttleFault, otherCodeThrottle}) {
        for (bool json : {false, true}) {
            SCOPED_TRACE(body.substr(0, 60) + (json ? " JSON" : " XML"));
            bool result = true;
            auto errors = ErrorsAfterCheck(client, body, true, true, json, result);
            EXPECT_FALSE(result);
            EXPECT_TRUE(errors.empty());
            EXPECT_TRUE(client.IsThrottled());

            // Without reporting nothing is decoded, and the next check clears the flag.
            LogCapture log;
            EXPECT_FALSE(client.CheckFormat(true, false, json));
            EXPECT_FALSE(client.IsThrottled());
            EXPECT_TRUE(log.Entries().empty()) << log.Dump();
        }
    }
}

// The service's data layer writes a JSON fault with capitalised members, its
// authentication layer in lower case; either form may say throttling.
TEST(QBOnlineCheckFormat, ThrottlingInJsonSetsTheFlagSilently)
{
    QBOnline client;
    const std::string bodies[] = {
        R"({"Fault":{"Error":[{"Message":"message=ThrottleExceeded; errorCode=003001; statusCode=429",)"
        R"("Detail":"The request limit was reached.  Try again later","code":"3001"}],"type":"SERVICE"},"time":"x"})",
        R"({"warnings":null,"fault":{"error":[{"message":"message=ThrottleExceeded; errorCode=003001; )"
        R"(statusCode=429","detail":"","code":"3001","element":null}],"type":"SERVICE"},"time":1601391072830})",
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body.substr(0, 40));
        bool result = true;
        EXPECT_TRUE(ErrorsAfterCheck(client, body, true, true, true, result).empty());
        EXPECT_FALSE(result);
        EXPECT_TRUE(client.IsThrottled());
    }
}

TEST(QBOnlineCheckFormat, SilentWithoutReportForEveryFailure)
{
    QBOnline client;
    for (const std::string& body :
         {std::string(), validationFault, std::string("junk"), std::string("{\"Fault\":{}}")}) {
        bool result = true;
        EXPECT_TRUE(ErrorsAfterCheck(client, body, true, false, false, result).empty());
        EXPECT_FALSE(result);
        EXPECT_TRUE(ErrorsAfterCheck(client, body, true, false, true, result).empty());
        EXPECT_FALSE(result);
    }
}

TEST(QBOnlineDecodeXMLResponse, ReadsConnectionManagementAnswers)
{
    QBOnline client;
    const std::string reconnectOK = R"(<?xml version="1.0"?>
<ReconnectResponse xmlns="http://platform.intuit.com/api/v1">
  <ErrorMessage/>
  <ErrorCode>0</ErrorCode>
  <OAuthToken>qye2eIdQ5H5yMyrlJflUWh712xfFXjyNnW1MfbC0rz04TfCP</OAuthToken>
  <OAuthTokenSecret>cyDeUNQTkFzoR0KkDn7viN6uLQxWTobeEUKW7I79</OAuthTokenSecret>
</ReconnectResponse>)";
    const std::string reconnect212 = R"(<?xml version="1.0"?>
<ReconnectResponse xmlns="http://platform.intuit.com/api/v1">
  <ErrorMessage>Token Refresh Window Out of Bounds</ErrorMessage>
  <ErrorCode>212</ErrorCode>
</ReconnectResponse>)";
    const std::string disconnectOK = R"(<?xml version="1.0"?>
<PlatformResponse xmlns="http://platform.intuit.com/api/v1"><ErrorCode>0</ErrorCode></PlatformResponse>)";

    struct Case {
        const char* what;
        std::string body;
        bool renewal;
        bool expected;
        std::vector<wxString> errors;
        std::string token, secret;
    };
    const std::vector<Case> cases = {
        {"renewal granted",
         reconnectOK,
         true,
         true,
         {},
         "qye2eIdQ5H5yMyrlJflUWh712xfFXjyNnW1MfbC0rz04TfCP",
         "cyDeUNQTkFzoR0KkDn7viN6uLQxWTobeEUKW7I79"},
        {"renewal refused",
         reconnect212,
         true,
         false,
         {"Error Code:212\nToken Refresh Window Out of Bounds\n"},
         "old",
         "old"},
        {"renewal granted without a token",
         "<ReconnectResponse><ErrorCode>0</ErrorCode></ReconnectResponse>",
         true,
         true,
         {},
         "",
         ""},
        {"cancellation confirmed", disconnectOK, false, true, {}, "old", "old"},
        {"renewal answer to a cancellation",
         reconnectOK,
         false,
         false,
         {"XML file is not valid PlatformResponse."},
         "old",
         "old"},
        {"cancellation answer to a renewal",
         disconnectOK,
         true,
         false,
         {"XML file is not valid ReconnectResponse."},
         "old",
         "old"},
        {"no ErrorCode",
         "<PlatformResponse><ErrorMessage>gone</ErrorMessage></PlatformResponse>",
         false,
         false,
         {"Error Code:\ngone\n"},
         "old",
         "old"},
        {"later element wins",
         "<PlatformResponse><ErrorCode>270</ErrorCode><ErrorCode>0</ErrorCode></PlatformResponse>",
         false,
         true,
         {},
         "old",
         "old"},
        {"not XML", "oauth_problem=token_rejected", true, false, {"Invalid XML format."}, "old", "old"},
        {"empty", "", false, false, {"Invalid XML format."}, "old", "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(client.GetResponseFilePath(), c.body));
        std::string token = "old", secret = "old";
        LogCapture log;
        EXPECT_EQ(client.DecodeXMLResponse(c.renewal, &token, &secret), c.expected);
        EXPECT_EQ(log.Errors(), c.errors);
        EXPECT_EQ(token, c.token);
        EXPECT_EQ(secret, c.secret);
        // Without outputs the answer is still judged.
        EXPECT_EQ(client.DecodeXMLResponse(c.renewal, nullptr, nullptr), c.expected);
    }
}

TEST(QBOnlineReadCompanyName, XmlForms)
{
    struct Case {
        const char* what;
        std::string xml;
        bool expected;
        wxString name;
        std::vector<wxString> errors;
    };
    const wxString longName(L'\u00e9', 10000);
    const std::vector<Case> cases = {
        {"plain",
         "<IntuitResponse><CompanyInfo><Id>1</Id><CompanyName>Acme Corp.</CompanyName></CompanyInfo>"
         "</IntuitResponse>",
         true,
         "Acme Corp.",
         {}},
        {"later CompanyName wins, CDATA read",
         "<IntuitResponse><CompanyInfo><CompanyName>A</CompanyName><CompanyName><![CDATA[B & C]]></CompanyName>"
         "</CompanyInfo></IntuitResponse>",
         true,
         "B & C",
         {}},
        {"path characters kept as they are",
         "<IntuitResponse><CompanyInfo><CompanyName>../..\\etc/x:y</CompanyName></CompanyInfo></IntuitResponse>",
         true,
         "../..\\etc/x:y",
         {}},
        {"10,000 characters",
         "<IntuitResponse><CompanyInfo><CompanyName>" + std::string(longName.utf8_str()) +
             "</CompanyName></CompanyInfo></IntuitResponse>",
         true,
         longName,
         {}},
        {"no CompanyName",
         "<IntuitResponse><CompanyInfo><LegalName>A</LegalName></CompanyInfo></IntuitResponse>",
         false,
         "",
         {"CompanyInfo: CompanyName field not found in CompanyInfo XML file."}},
        {"other first child",
         "<IntuitResponse><QueryResponse/><CompanyInfo/></IntuitResponse>",
         false,
         "",
         {"CompanyInfo: XML IntuitResponse is not CompanyInfo."}},
        {"empty root", "<IntuitResponse/>", false, "", {"CompanyInfo: XML IntuitResponse is not CompanyInfo."}},
        {"other root",
         "<CompanyInfo><CompanyName>A</CompanyName></CompanyInfo>",
         false,
         "",
         {"CompanyInfo: XML file is not valid IntuitResponse."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wxXmlDocument doc = ParseXml(c.xml);
        wxString name = "previous";
        LogCapture log;
        EXPECT_EQ(QBOnline::ReadCompanyName(doc, name), c.expected);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(log.Errors(), c.errors);
    }
    wxXmlDocument empty;
    wxString name = "previous";
    LogCapture log;
    EXPECT_FALSE(QBOnline::ReadCompanyName(empty, name));
    EXPECT_EQ(log.Errors(), std::vector<wxString>{"CompanyInfo: Invalid XML format."});
}

TEST(QBOnlineReadCompanyName, JsonForms)
{
    struct Case {
        const char* what;
        std::string json;
        bool expected;
        wxString name;
        std::vector<wxString> errors;
    };
    const std::vector<Case> cases = {
        {"plain",
         R"({"CompanyInfo":{"CompanyName":"Harbourview Bakery & Caf\u00e9"},"time":"x"})",
         true,
         wxString::FromUTF8("Harbourview Bakery & Caf\xc3\xa9"),
         {}},
        {"null", R"({"CompanyInfo":{"CompanyName":null}})", false, "null", {"CompanyInfo: CompanyName value invalid."}},
        // An empty name is a name the company has: it is stored under a placeholder.
        {"empty", R"({"CompanyInfo":{"CompanyName":""}})", true, "", {}},
        {"missing",
         R"({"CompanyInfo":{"LegalName":"A"}})",
         false,
         "",
         {"CompanyInfo: CompanyName field not found in CompanyInfo JSON file."}},
        {"not company information",
         R"({"QueryResponse":{}})",
         false,
         "",
         {"CompanyInfo: JSON Response is not CompanyInfo."}},
        {"not an object", R"([{"CompanyInfo":{"CompanyName":"A"}}])", false, "", {"CompanyInfo: Invalid JSON format."}},
        {"null document", "null", false, "", {"CompanyInfo: Invalid JSON format."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JsonDocument doc;
        std::string error;
        ASSERT_TRUE(doc.Parse(c.json, error)) << error;
        wxString name = "previous";
        LogCapture log;
        EXPECT_EQ(QBOnline::ReadCompanyName(doc.Root(), name), c.expected);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(log.Errors(), c.errors);
    }
}

TEST(Endpoints, DefaultsOverrideAndConsumerSettings)
{
    const Endpoints e = Endpoints::FromSettings();
    EXPECT_EQ(e.requestTokenURL, std::string(QV_OAUTH_HOST) + "/oauth/v1/get_request_token");
    EXPECT_EQ(e.accessTokenURL, std::string(QV_OAUTH_HOST) + "/oauth/v1/get_access_token");
    EXPECT_EQ(e.authorisationPageURL, std::string(QV_APPCENTER_HOST) + "/Connect/Begin");
    EXPECT_EQ(e.disconnectURL, std::string(QV_APPCENTER_HOST) + "/api/v1/connection/disconnect");
    EXPECT_EQ(e.reconnectURL, std::string(QV_APPCENTER_HOST) + "/api/v1/connection/reconnect");
    EXPECT_EQ(e.dataBaseURL, std::string(QV_DATA_HOST) + "/v3/company/");
    EXPECT_EQ(e.callbackURL, std::string(QV_MAKER_HOST) + "/soft/Quillvault/authorised.html");
    EXPECT_EQ(e.callbackParameter, "oauth_callback=");
    EXPECT_EQ(e.queryParameter, "query=");
    EXPECT_EQ(Endpoints::VersionListURL(), std::string(QV_UPDATE_HOST) + "/soft/versions.txt");
    EXPECT_EQ(Endpoints::ProductPageURL(), std::string(QV_MAKER_HOST) + "/soft/Quillvault/");

    wxSetEnv(QV_SERVICE_URL_VARIABLE, "http://127.0.0.1:8765/");
    const Endpoints o = Endpoints::FromSettings();
    EXPECT_EQ(o.requestTokenURL, "http://127.0.0.1:8765/oauth/v1/get_request_token");
    EXPECT_EQ(o.accessTokenURL, "http://127.0.0.1:8765/oauth/v1/get_access_token");
    EXPECT_EQ(o.authorisationPageURL, "http://127.0.0.1:8765/Connect/Begin");
    EXPECT_EQ(o.disconnectURL, "http://127.0.0.1:8765/api/v1/connection/disconnect");
    EXPECT_EQ(o.reconnectURL, "http://127.0.0.1:8765/api/v1/connection/reconnect");
    EXPECT_EQ(o.dataBaseURL, "http://127.0.0.1:8765/v3/company/");
    EXPECT_EQ(o.callbackURL, "http://127.0.0.1:8765/soft/Quillvault/authorised.html");
    EXPECT_EQ(Endpoints::VersionListURL(), "http://127.0.0.1:8765/soft/versions.txt");
    EXPECT_EQ(Endpoints::ProductPageURL(), "http://127.0.0.1:8765/soft/Quillvault/");

    // Something that is not an http(s) base URL is ignored.
    for (const char* bad : {"file:///etc", "127.0.0.1:8765", "http://", "http://a b", "http://x/?q=1"}) {
        wxSetEnv(QV_SERVICE_URL_VARIABLE, bad);
        EXPECT_EQ(Endpoints::FromSettings().dataBaseURL, std::string(QV_DATA_HOST) + "/v3/company/") << bad;
    }
    wxUnsetEnv(QV_SERVICE_URL_VARIABLE);

    EXPECT_EQ(DecodeConsumerSetting("cXlwcmRRdWlsbHZhdWx0U2FuZGJveERlbW9LZXkx"), "qyprdQuillvaultSandboxDemoKey1");
    EXPECT_EQ(DecodeConsumerSetting("-_8"), "\xfb\xff"); // the URL-safe alphabet, no padding
    EXPECT_EQ(DecodeConsumerSetting(""), "");
}
