// The loopback listener on its own: the address it names, the addresses it
// answers on, and ports it cannot have.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QBCommon/LoopbackRedirect.h"
#include "platform/LoopbackSocket.h"

namespace {

using platform::Socket;

// Another program's listener on the loopback address, at `port` (0: any);
// kNoSocket when the system has no such address.
Socket HoldPort(bool ipv6, int port)
{
    platform::ListenFailure failure;
    return platform::ListenOnLoopback(ipv6, port, failure);
}

// Sends the browser's redirect to the loopback address (::1 when `ipv6`) and
// returns the status line of the answer, once the listener has served it.
std::string Redirect(LoopbackRedirect& loopback, bool ipv6, const std::string& target)
{
    const Socket browser = platform::ConnectToLoopback(ipv6, loopback.GetPort());
    std::string answer;
    if (browser != platform::kNoSocket) {
        platform::SendAll(browser, "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
        // Until the answer is there: a refused redirect does not end the wait.
        std::vector<bool> ready;
        for (int waited = 0; waited < 5000 && platform::WaitReadable({browser}, ready, 0) && !ready[0]; waited += 50)
            loopback.Poll(50);
        char buffer[512];
        const long got = platform::Receive(browser, buffer, sizeof buffer);
        if (got > 0)
            answer.assign(buffer, static_cast<size_t>(got));
    }
    platform::CloseSocket(browser);
    return answer.substr(0, answer.find("\r\n"));
}

bool HasIPv6Loopback()
{
    const Socket held = HoldPort(true, 0);
    platform::CloseSocket(held);
    return held != platform::kNoSocket;
}

} // namespace

TEST(LoopbackRedirect, NamesLocalhostAndTakesTheRedirectOnEitherLoopbackAddress)
{
    for (const bool ipv6 : {false, true}) {
        if (ipv6 && !HasIPv6Loopback())
            continue;
        SCOPED_TRACE(ipv6 ? "::1" : "127.0.0.1");
        LoopbackRedirect loopback("s1", 0);
        ASSERT_TRUE(loopback.Start());
        EXPECT_EQ(loopback.RedirectURI(), "http://localhost:" + std::to_string(loopback.GetPort()) + "/callback");
        EXPECT_EQ(Redirect(loopback, ipv6, "/callback?state=s1&code=c1&realmId=42"), "HTTP/1.1 200 OK");
        EXPECT_EQ(loopback.GetResult(), LoopbackRedirect::Result::Code);
        EXPECT_EQ(loopback.Code(), "c1");
        EXPECT_EQ(loopback.RealmId(), "42");
    }
}

// A port another program holds on either address is not shared with it: the
// browser may pick that address for "localhost" and hand it the code.
TEST(LoopbackRedirect, FixedPortHeldOnEitherAddressCannotBeHad)
{
    for (const bool ipv6 : {false, true}) {
        if (ipv6 && !HasIPv6Loopback())
            continue;
        SCOPED_TRACE(ipv6 ? "::1" : "127.0.0.1");
        const Socket held = HoldPort(ipv6, 0);
        ASSERT_NE(held, platform::kNoSocket);
        const int port = platform::LocalPort(held);
        LoopbackRedirect loopback("s1", port);
        EXPECT_FALSE(loopback.Start());
        platform::CloseSocket(held);

        // Free again: the same port is had.
        LoopbackRedirect again("s1", port);
        EXPECT_TRUE(again.Start());
        EXPECT_EQ(again.GetPort(), port);
    }
}

// Connections that send nothing, or half a request line, and stay open (a
// browser's spare connection, or anything else on the computer) hold up
// neither the wait nor the browser's redirect behind them.
TEST(LoopbackRedirect, SilentConnectionsHoldUpNeitherTheWaitNorTheRedirect)
{
    LoopbackRedirect loopback("s1", 0);
    ASSERT_TRUE(loopback.Start());
    std::vector<Socket> silent;
    for (int i = 0; i < 6; ++i) {
        const Socket connection = platform::ConnectToLoopback(false, loopback.GetPort());
        ASSERT_NE(connection, platform::kNoSocket);
        if (i % 2 == 1)
            platform::SendAll(connection, "GET /callb");
        silent.push_back(connection);
    }
    for (int i = 0; i < 3; ++i) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(loopback.Poll(100));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Redirect(loopback, false, "/callback?state=s1&code=c1&realmId=42"), "HTTP/1.1 200 OK");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    EXPECT_EQ(loopback.GetResult(), LoopbackRedirect::Result::Code);
    EXPECT_EQ(loopback.Code(), "c1");
    for (const Socket connection : silent)
        platform::CloseSocket(connection);
}

// Any web page or program on this computer can send the listener a redirect:
// one whose state is not ours is refused and the wait goes on, so that the
// browser's real answer after it still arrives.
TEST(LoopbackRedirect, ForeignStateIsRefusedAndTheWaitGoesOn)
{
    const char* forged[] = {
        "/callback?state=wrong&code=c9&realmId=9", "/callback?code=c9&realmId=9",
        "/callback?state=&code=c9&realmId=9",      "/callback?state=s1x&error=access_denied",
        "/callback?state=S1&code=c9&realmId=9",
    };
    LoopbackRedirect loopback("s1", 0);
    ASSERT_TRUE(loopback.Start());
    int refused = 0;
    for (const char* target : forged) {
        SCOPED_TRACE(target);
        EXPECT_EQ(Redirect(loopback, false, target), "HTTP/1.1 400 Bad Request");
        EXPECT_EQ(loopback.GetResult(), LoopbackRedirect::Result::Waiting);
        EXPECT_EQ(loopback.Refused(), ++refused);
    }
    EXPECT_EQ(Redirect(loopback, false, "/callback?state=s1&code=c1&realmId=42"), "HTTP/1.1 200 OK");
    EXPECT_EQ(loopback.GetResult(), LoopbackRedirect::Result::Code);
    EXPECT_EQ(loopback.Code(), "c1");
    EXPECT_EQ(loopback.RealmId(), "42");
}
