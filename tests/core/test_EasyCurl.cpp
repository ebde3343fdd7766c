#include <memory>
#include <string>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <wx/filefn.h>

#include "Common/EasyCurl.h"
#include "support/LogCapture.h"
#include "support/LoopbackServers.h"
#include "support/ScriptServer.h"
#include "support/TempDir.h"

namespace {

// What the fixture server sends for /gzip and /deflate, before encoding.
std::string PlainBody()
{
    std::string body;
    for (int i = 0; i < 200; ++i)
        body += "plain body \xC3\xA4\xC3\xB6\xC3\xBC ";
    return body;
}

// What the fixture server sends for /chunks?count=N.
std::string ChunkText(int count)
{
    std::string text;
    char line[64];
    for (int i = 0; i < count; ++i) {
        snprintf(line, sizeof line,
                 "line %04d: Gr\xC3\xBC\xC3\x9F"
                 "e aus Z\xC3\xBCrich\n",
                 i);
        text += line;
    }
    return text;
}

const std::string faultBody = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                              "<IntuitResponse><Fault type=\"AUTHENTICATION\"><Error code=\"3200\">"
                              "<Message>message=AuthenticationFailed</Message></Error></Fault></IntuitResponse>";

class EasyCurlTest : public testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<ScriptServer>("http_fixture.py"); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override { ASSERT_TRUE(server->Started()); }

    static wxString URL(const std::string& path) { return wxString(server->BaseURL() + path); }

    // Requests the fixture has served so far (its /count is not counted).
    static int Served()
    {
        EasyCurl curl;
        wxString text;
        EXPECT_EQ(curl.GetURLToString(URL("/count"), text), 0);
        long count = -1;
        text.ToLong(&count);
        return static_cast<int>(count);
    }

    static std::unique_ptr<ScriptServer> server;
    TempDir dir;
    EasyCurl curl;
    LogCapture log;
};

std::unique_ptr<ScriptServer> EasyCurlTest::server;

} // namespace

TEST_F(EasyCurlTest, EncodedBodiesAreStoredDecoded)
{
    for (const char* path : {"/gzip", "/deflate"}) {
        SCOPED_TRACE(path);
        const wxString file = dir.File("response.txt");
        EXPECT_EQ(curl.GetURLToFile(URL(path), file, ""), 0);
        EXPECT_EQ(ReadFileBytes(file), PlainBody());
    }
    EXPECT_TRUE(log.Entries().empty()) << log.Dump();
}

TEST_F(EasyCurlTest, AcceptHeaderBelongsToOneRequest)
{
    const wxString file = dir.File("headers.txt");
    ASSERT_EQ(curl.GetURLToFile(URL("/headers"), file, "application/json"), 0);
    std::string headers = ReadFileBytes(file);
    EXPECT_NE(headers.find("Accept: application/json\n"), std::string::npos) << headers;
    EXPECT_EQ(headers.find("Accept: */*"), std::string::npos) << headers;

    // The same handle, no accept type: libcurl's default, not the earlier line.
    ASSERT_EQ(curl.GetURLToFile(URL("/headers"), file, ""), 0);
    headers = ReadFileBytes(file);
    EXPECT_EQ(headers.find("application/json"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Accept: */*\n"), std::string::npos) << headers;

    ASSERT_EQ(curl.GetURLToFile(URL("/headers"), file, "application/xml"), 0);
    wxString text;
    ASSERT_EQ(curl.GetURLToString(URL("/headers"), text), 0);
    EXPECT_EQ(text.Find("application/xml"), wxNOT_FOUND) << text;
}

TEST_F(EasyCurlTest, ErrorStatusBodyIsACompletedTransfer)
{
    const wxString file = dir.File("response.txt");
    // The old contents are longer than the reply: the file must be truncated.
    ASSERT_TRUE(WriteFileBytes(file, std::string(10000, 'x')));
    EXPECT_EQ(curl.GetURLToFile(URL("/status/401"), file, "application/xml"), 0);
    EXPECT_EQ(ReadFileBytes(file), faultBody);

    wxString text = "old";
    EXPECT_EQ(curl.GetURLToString(URL("/status/500"), text), 0);
    EXPECT_EQ(text, wxString::FromUTF8(faultBody));
}

TEST_F(EasyCurlTest, RetryAfterIsReadInSecondsAndAbsentIsZero)
{
    const wxString file = dir.File("response.txt");
    const struct {
        const char* path;
        long seconds;
    } cases[] = {
        {"/status/429?retry_after=7", 7},
        {"/status/429?retry_after=120", 120},
        {"/status/429", 0},
        {"/status/429?retry_after=soon", 0}, // neither seconds nor a date
        {"/status/401", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(curl.GetURLToFile(URL(c.path), file, "application/xml"), 0);
        EXPECT_EQ(curl.GetRetryAfterSeconds(), c.seconds);
    }
}

// The response file is written over in place: whatever ends a transfer, no
// byte of an earlier, longer response stays behind what arrived.
TEST_F(EasyCurlTest, CutOffBodyLeavesOnlyWhatArrived)
{
    const wxString file = dir.File("response.txt");
    ASSERT_TRUE(WriteFileBytes(file, std::string(10000, 'x')));
    EXPECT_EQ(curl.GetURLToFile(URL("/cut"), file, ""), CURLE_PARTIAL_FILE);
    const std::string body = PlainBody();
    EXPECT_EQ(ReadFileBytes(file), body.substr(0, body.size() / 2));
}

TEST_F(EasyCurlTest, ManyChunkBodyArrivesWhole)
{
    const int count = 300;
    const std::string expected = ChunkText(count);
    const wxString url = URL("/chunks?count=" + std::to_string(count));

    // Chunks of an odd size split the two-byte letters between writes.
    wxString text;
    EXPECT_EQ(curl.GetURLToString(url, text), 0);
    EXPECT_EQ(text, wxString::FromUTF8(expected));

    const wxString file = dir.File("chunks.txt");
    EXPECT_EQ(curl.GetURLToFile(url, file, ""), 0);
    EXPECT_EQ(ReadFileBytes(file), expected);
}

TEST_F(EasyCurlTest, UnopenableFileSendsNothing)
{
    const int before = Served();
    EXPECT_EQ(curl.GetURLToFile(URL("/headers"), dir.File("missing/response.txt"), "application/json"), -1);
    // A folder where the file should be.
    EXPECT_EQ(curl.GetURLToFile(URL("/headers"), dir.Path(), ""), -1);
    EXPECT_EQ(Served(), before);
    EXPECT_FALSE(wxFileExists(dir.File("missing/response.txt")));

    // The handle is still usable, and carries no Accept line of the refused request.
    const wxString file = dir.File("headers.txt");
    EXPECT_EQ(curl.GetURLToFile(URL("/headers"), file, ""), 0);
    EXPECT_EQ(ReadFileBytes(file).find("application/json"), std::string::npos);
    EXPECT_EQ(Served(), before + 1);
    EXPECT_TRUE(log.Entries().empty()) << log.Dump();
}

TEST_F(EasyCurlTest, TransportFailuresGiveLibcurlCodes)
{
    const int closedPort = ClosedLoopbackPort();
    ASSERT_GT(closedPort, 0);
    // A label longer than 63 characters fails in the local resolver, without
    // any query leaving the machine.
    const std::string badHost = "http://" + std::string(64, 'a') + ".invalid/";
    struct Case {
        std::string url;
        int code;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", CURLE_COULDNT_CONNECT},
        {badHost, CURLE_COULDNT_RESOLVE_HOST},
        {"notaprotocol://127.0.0.1/", CURLE_UNSUPPORTED_PROTOCOL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(curl.GetURLToFile(wxString(c.url), dir.File("response.txt"), "application/xml"), c.code);
        wxString text;
        EXPECT_EQ(curl.GetURLToString(wxString(c.url), text), c.code);
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(curl.GetErrorText(c.code), wxString(curl_easy_strerror(static_cast<CURLcode>(c.code))));
    }
    // The handle still works after the failures.
    wxString text;
    EXPECT_EQ(curl.GetURLToString(URL("/count"), text), 0);
    EXPECT_TRUE(log.Entries().empty()) << log.Dump();
}

TEST(EasyCurlErrorText, NegativeCodeIsFailedInit)
{
    EasyCurl curl;
    EXPECT_TRUE(curl.HasHandle());
    const wxString failedInit(curl_easy_strerror(CURLE_FAILED_INIT));
    EXPECT_EQ(curl.GetErrorText(-1), failedInit);
    EXPECT_EQ(curl.GetErrorText(-42), failedInit);
    EXPECT_EQ(curl.GetErrorText(0), wxString(curl_easy_strerror(CURLE_OK)));
}
