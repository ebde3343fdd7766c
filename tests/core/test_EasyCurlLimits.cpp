// Every transfer ends: no connection in time, a server that stops sending, a
// cancel while a request waits, and TLS trust only through an explicit CA file.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BuildSettings.h"
#include "Common/EasyCurl.h"
#include "support/Sandbox.h"
#include "support/ScriptServer.h"
#include "support/TempDir.h"

namespace {

// A listening port on 127.0.0.1 that never accepts. With room in its queue
// the kernel completes the handshake and the request is never answered;
// once its queue of one is full, a connect is never completed.
class SilentPort {
public:
    explicit SilentPort(int backlog)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, backlog) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~SilentPort()
    {
        for (int filler : fillers)
            close(filler);
        if (fd >= 0)
            close(fd);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    // Takes the one place in the queue, so that the next connect hangs.
    void FillQueue()
    {
        const int filler = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    wxString URL() const { return wxString::Format("http://127.0.0.1:%d/v3/company/1/query", port); }

    int port = 0;

private:
    int fd = -1;
    std::vector<int> fillers;
};

// Calls `action` after `ms` on a thread of its own, joined on destruction.
class Later {
public:
    template <typename F>
    Later(int ms, F action)
        : thread([ms, action] {
              std::this_thread::sleep_for(std::chrono::milliseconds(ms));
              action();
          })
    {
    }
    ~Later() { thread.join(); }

private:
    std::thread thread;
};

// Sets or clears an environment variable for one scope.
class EnvSetting {
public:
    EnvSetting(const char* name, const std::string& value) : name(name)
    {
        const char* old = std::getenv(name);
        had = old != nullptr;
        if (had)
            previous = old;
        if (value.empty())
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }
    ~EnvSetting()
    {
        if (had)
            setenv(name, previous.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    bool had = false;
    std::string previous;
};

bool processCancel = false;
bool ProcessCancelled()
{
    return processCancel;
}

} // namespace

TEST(EasyCurlLimits, ServerThatNeverAnswersEndsAtTheStallLimit)
{
    SilentPort silent(8);
    ASSERT_GT(silent.port, 0);
    TempDir dir;
    EasyCurl curl;
    curl.SetLimits({5, 2});
    const int result = curl.GetURLToFile(silent.URL(), dir.File("response.txt"), "application/json");
    EXPECT_EQ(result, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(curl.GetErrorText(result),
              "The server stopped answering: less than 100 bytes a second arrived for 2 seconds.");
    EXPECT_FALSE(curl.WasCancelled());

    wxString text;
    EXPECT_EQ(curl.GetURLToString(silent.URL(), text), CURLE_OPERATION_TIMEDOUT);
    std::string body;
    EXPECT_EQ(curl.Post(silent.URL().ToStdString(), "application/x-www-form-urlencoded", "a=b", "", "", "", body),
              CURLE_OPERATION_TIMEDOUT);
}

TEST(EasyCurlLimits, ConnectionThatIsNeverCompletedEndsAtTheConnectLimit)
{
    SilentPort full(0);
    ASSERT_GT(full.port, 0);
    full.FillQueue();
    TempDir dir;
    EasyCurl curl;
    curl.SetLimits({2, 60});
    const int result = curl.GetURLToFile(full.URL(), dir.File("response.txt"), "");
    EXPECT_EQ(result, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(curl.GetErrorText(result), "No connection to the server within 2 seconds.");
}

TEST(EasyCurlLimits, DefaultsBoundEveryTransfer)
{
    EasyCurl curl;
    EXPECT_GT(curl.GetLimits().connectSeconds, 0);
    EXPECT_LE(curl.GetLimits().connectSeconds, 30);
    EXPECT_GT(curl.GetLimits().stallSeconds, 0);
    EXPECT_LE(curl.GetLimits().stallSeconds, 180);
}

// Each way of cancelling reaches a request that waits for an answer long
// before the stall limit, and the handle works again after it.
TEST(EasyCurlLimits, CancelReachesRequestInFlight)
{
    SilentPort silent(8);
    ASSERT_GT(silent.port, 0);
    ScriptServer server("http_fixture.py");
    ASSERT_TRUE(server.Started());
    const wxString working = wxString(server.BaseURL() + "/count");
    TempDir dir;

    enum class Way { Flag, Check, Process };
    for (const Way way : {Way::Flag, Way::Check, Way::Process}) {
        SCOPED_TRACE(static_cast<int>(way));
        EasyCurl curl;
        curl.SetLimits({5, 60});
        std::atomic<bool> wanted{false};
        if (way == Way::Check)
            curl.SetCancelCheck([&wanted] { return wanted.load(); });
        if (way == Way::Process)
            EasyCurl::SetProcessCancelCheck(ProcessCancelled);
        int result;
        {
            Later cancel(300, [&] {
                if (way == Way::Flag)
                    curl.Cancel();
                wanted = true;
                processCancel = true;
            });
            result = curl.GetURLToFile(silent.URL(), dir.File("response.txt"), "");
        }
        EXPECT_EQ(result, CURLE_ABORTED_BY_CALLBACK);
        EXPECT_TRUE(curl.WasCancelled());
        EXPECT_EQ(curl.GetErrorText(result), "Cancelled while waiting for the server.");

        // While the cancel stands, nothing more is sent.
        wxString text;
        EXPECT_EQ(curl.GetURLToString(working, text), CURLE_ABORTED_BY_CALLBACK);
        EXPECT_TRUE(text.empty());

        curl.ResetCancel();
        curl.SetCancelCheck(nullptr);
        EasyCurl::SetProcessCancelCheck(nullptr);
        processCancel = false;
        EXPECT_EQ(curl.GetURLToString(working, text), 0);
        EXPECT_FALSE(curl.WasCancelled());
    }
}

// A server that keeps a connection open with a few bytes now and then holds
// a run as surely as one that sends nothing.
TEST(EasyCurlLimits, BodyThatKeepsTricklingEndsAtTheStallLimit)
{
    // A text that compression does not shrink: the answer is sent compressed.
    std::string versions;
    for (unsigned seed = 1; versions.size() < 4000;) {
        seed = seed * 1103515245u + 12345u;
        versions += "abcdefghijklmnopqrstuvwxyz0123456789"[(seed >> 16) % 36];
    }
    Sandbox sandbox({"--rate-limit", "0", "--versions", versions});
    ASSERT_TRUE(sandbox.Started());
    // 16 bytes every 250 ms, up to half the body: 2000 bytes in about 31 s.
    ASSERT_FALSE(sandbox.Control("/_control/inject?kind=trickle&count=1&ms=250&scope=all").empty());
    TempDir dir;
    EasyCurl curl;
    curl.SetLimits({5, 2});
    const wxString file = dir.File("response.txt");
    const int result = curl.GetURLToFile(wxString(sandbox.BaseURL() + "/soft/versions.txt"), file, "");
    EXPECT_EQ(result, CURLE_OPERATION_TIMEDOUT);
    // Ended while the bytes still came, long before the half was sent.
    EXPECT_LT(ReadFileBytes(file).size(), 1000u);
}

TEST(EasyCurlLimits, BodyThatTricklesAndStopsEndsAtTheStallLimit)
{
    Sandbox sandbox({"--rate-limit", "0"});
    ASSERT_TRUE(sandbox.Started());
    ASSERT_FALSE(sandbox.Control("/_control/inject?kind=trickle&count=1&ms=200&scope=all").empty());
    TempDir dir;
    EasyCurl curl;
    curl.SetLimits({5, 2});
    const wxString file = dir.File("response.txt");
    const int result = curl.GetURLToFile(wxString(sandbox.BaseURL() + "/soft/versions.txt"), file, "");
    EXPECT_EQ(result, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(curl.GetErrorText(result),
              "The server stopped answering: less than 100 bytes a second arrived for 2 seconds.");
}

// A body without end ends at the size limit, in memory or on disk, with a
// text that says so; a file request may set its own limit (an attachment's
// stated size).
TEST(EasyCurlLimits, BodyWithoutEndStopsAtTheSizeLimit)
{
    ScriptServer server("http_fixture.py");
    ASSERT_TRUE(server.Started());
    const std::string url = server.BaseURL() + "/endless";
    TempDir dir;
    EasyCurl curl;
    TransferLimits limits;
    limits.largestText = 100000;
    limits.largestFile = 1000000;
    curl.SetLimits(limits);

    const wxString file = dir.File("response.txt");
    int result = curl.GetURLToFile(wxString(url), file, "");
    EXPECT_EQ(result, CURLE_WRITE_ERROR);
    EXPECT_EQ(curl.GetErrorText(result), "The server sent more than 1000000 bytes.");
    EXPECT_LE(ReadFileBytes(file).size(), 1000000u);
    EXPECT_EQ(curl.GetFileError(), 0);

    result = curl.GetURLToFile(wxString(url), file, "", std::string(), 5000);
    EXPECT_EQ(result, CURLE_WRITE_ERROR);
    EXPECT_EQ(curl.GetErrorText(result), "The server sent more than 5000 bytes.");
    EXPECT_LE(ReadFileBytes(file).size(), 5000u);

    wxString text;
    result = curl.GetURLToString(wxString(url), text);
    EXPECT_EQ(result, CURLE_WRITE_ERROR);
    EXPECT_EQ(curl.GetErrorText(result), "The server sent more than 100000 bytes.");
    std::string body;
    result = curl.Post(url, "application/x-www-form-urlencoded", "a=b", "", "", "", body);
    EXPECT_EQ(result, CURLE_WRITE_ERROR);
    EXPECT_LE(body.size(), 100000u);

    // The handle is whole afterwards.
    EXPECT_EQ(curl.GetURLToString(wxString(server.BaseURL() + "/count"), text), 0);
}

// A text answer (a token renewal, say) that keeps coming above the slowest
// speed ends at the time limit of a text request, even while it is let
// finish despite a cancel; a file request is not bound by that limit.
TEST(EasyCurlLimits, TextAnswerThatKeepsComingEndsAtTheTextLimit)
{
    ScriptServer server("http_fixture.py");
    ASSERT_TRUE(server.Started());
    const std::string url = server.BaseURL() + "/drip";
    EasyCurl curl;
    TransferLimits limits;
    limits.stallSeconds = 2;
    limits.textSeconds = 2;
    curl.SetLimits(limits);

    const auto started = std::chrono::steady_clock::now();
    std::string body;
    curl.SetFinishOnceSent(true);
    int result;
    {
        Later cancel(300, [&] { curl.Cancel(); });
        result = curl.Post(url, "application/x-www-form-urlencoded", "a=b", "", "", "", body);
    }
    curl.SetFinishOnceSent(false);
    curl.ResetCancel();
    EXPECT_EQ(result, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(curl.GetErrorText(result), "The server did not finish its answer within 2 seconds.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

    wxString text;
    EXPECT_EQ(curl.GetURLToString(wxString(url), text), CURLE_OPERATION_TIMEDOUT);

    // A page or a file takes as long as it keeps coming.
    TempDir dir;
    limits.largestFile = 4000;
    curl.SetLimits(limits);
    EXPECT_EQ(curl.GetURLToFile(wxString(url), dir.File("response.txt"), ""), CURLE_WRITE_ERROR);
}

// A file request that asks for an overall limit (a data page) ends there,
// however steadily the body keeps coming.
TEST(EasyCurlLimits, PageThatKeepsComingEndsAtItsOverallLimit)
{
    ScriptServer server("http_fixture.py");
    ASSERT_TRUE(server.Started());
    TempDir dir;
    EasyCurl curl;
    TransferLimits limits;
    limits.stallSeconds = 2;
    curl.SetLimits(limits);
    const auto started = std::chrono::steady_clock::now();
    const int result =
        curl.GetURLToFile(wxString(server.BaseURL() + "/drip"), dir.File("response.txt"), "", std::string(), -1, 2);
    EXPECT_EQ(result, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(curl.GetErrorText(result), "The server did not finish its answer within 2 seconds.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_GT(ReadFileBytes(dir.File("response.txt")).size(), 0u);

    // The limit is this request's: the next one is bound by none.
    limits.largestFile = 4000;
    curl.SetLimits(limits);
    EXPECT_EQ(curl.GetURLToFile(wxString(server.BaseURL() + "/drip"), dir.File("response.txt"), ""), CURLE_WRITE_ERROR);
}

TEST(EasyCurlLimits, DataPagesHaveAnOverallLimitThatARealPageNeverReaches)
{
    const TransferLimits limits;
    EXPECT_GE(limits.pageSeconds, 600);
    EXPECT_LE(limits.pageSeconds, 3600);
}

// HTTPS to a local service is trusted only through the CA file named by the
// development setting; peer and host name are still verified.
TEST(EasyCurlLimits, LocalCertificateIsTrustedOnlyThroughTheCAFile)
{
    struct Case {
        bool wrongHost;
        bool setting;
        int expected;
    };
    const Case cases[] = {
        {false, true, CURLE_OK},
        {false, false, CURLE_PEER_FAILED_VERIFICATION},
        {true, true, CURLE_PEER_FAILED_VERIFICATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wrong host " << c.wrongHost << ", setting " << c.setting);
        TempDir data;
        const std::string portFile = (data.Path() + "/port").ToStdString();
        const std::string caFile = (data.Path() + "/ca.pem").ToStdString();
        std::vector<std::string> args = {"/usr/bin/python3", std::string(QV_SOURCE_DIR) + "/sandbox/run",
                                         "--port",           "0",
                                         "--port-file",      portFile,
                                         "--data",           (data.Path() + "/state").ToStdString(),
                                         "--idle-timeout",   "120",
                                         "--quiet",          "--tls",
                                         "--tls-ca-file",    caFile};
        if (c.wrongHost)
            args.push_back("--tls-wrong-host");
        int pid = -1;
        const int port = StartPortServer(args, portFile, pid);
        ASSERT_GT(port, 0);
        {
            EnvSetting setting("QUILLVAULT_CA_FILE", c.setting ? caFile : std::string());
            EasyCurl curl;
            wxString text;
            const int result =
                curl.GetURLToString(wxString::Format("https://127.0.0.1:%d/soft/versions.txt", port), text);
            EXPECT_EQ(result, c.expected) << curl.GetErrorText(result);
            EXPECT_EQ(text.Contains("Quillvault"), c.expected == CURLE_OK);
        }
        StopServer(pid);
    }
}
