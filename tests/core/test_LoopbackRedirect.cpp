// The loopback listener on its own: the address it names, the addresses it
// answers on, and ports it cannot have.
#include <chrono>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "QBCommon/LoopbackRedirect.h"

namespace {

// A socket bound (not listening) on the loopback address of `family`, at
// `port` (0: any); -1 when the system has no such address.
int HoldPort(int family, int port)
{
    const int fd = socket(family, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    int bound;
    if (family == AF_INET6) {
        const int only = 1;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_loopback;
        addr.sin6_port = htons(static_cast<uint16_t>(port));
        bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } else {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    if (bound != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int PortOf(int fd)
{
    sockaddr_in6 addr{};
    socklen_t length = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    return ntohs(addr.sin6_port); // the same place in both families
}

// Sends the browser's redirect to the loopback address of `family` and returns the status
// line of the answer, once the listener has served it.
std::string Redirect(LoopbackRedirect& loopback, int family, const std::string& target)
{
    const int fd = socket(family, SOCK_STREAM, 0);
    int connected;
    if (family == AF_INET6) {
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_loopback;
        addr.sin6_port = htons(static_cast<uint16_t>(loopback.GetPort()));
        connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } else {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(loopback.GetPort()));
        connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    std::string answer;
    if (connected == 0) {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        // Until the answer is there: a refused redirect does not end the wait.
        pollfd answered{fd, POLLIN, 0};
        for (int waited = 0; waited < 5000 && poll(&answered, 1, 0) == 0; waited += 50)
            loopback.Poll(50);
        char buffer[512];
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got > 0)
            answer.assign(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return answer.substr(0, answer.find("\r\n"));
}

bool HasIPv6Loopback()
{
    const int fd = HoldPort(AF_INET6, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace

TEST(LoopbackRedirect, NamesLocalhostAndTakesTheRedirectOnEitherLoopbackAddress)
{
    for (const int family : {AF_INET, AF_INET6}) {
        if (family == AF_INET6 && !HasIPv6Loopback())
            continue;
        SCOPED_TRACE(family == AF_INET ? "127.0.0.1" : "::1");
        LoopbackRedirect loopback("s1", 0);
        ASSERT_TRUE(loopback.Start());
        EXPECT_EQ(loopback.RedirectURI(), "http://localhost:" + std::to_string(loopback.GetPort()) + "/callback");
        EXPECT_EQ(Redirect(loopback, family, "/callback?state=s1&code=c1&realmId=42"), "HTTP/1.1 200 OK");
        EXPECT_EQ(loopback.GetResult(), LoopbackRedirect::Result::Code);
        EXPECT_EQ(loopback.Code(), "c1");
        EXPECT_EQ(loopback.RealmId(), "42");
    }
}

// A port another program holds on either address is not shared with it: the
// browser may pick that address for "localhost" and hand it the code.
TEST(LoopbackRedirect, FixedPortHeldOnEitherAddressCannotBeHad)
{
    for (const int family : {AF_INET, AF_INET6}) {
        if (family == AF_INET6 && !HasIPv6Loopback())
            continue;
        SCOPED_TRACE(family == AF_INET ? "127.0.0.1" : "::1");
        const int held = HoldPort(family, 0);
        ASSERT_GE(held, 0);
        const int port = PortOf(held);
        LoopbackRedirect loopback("s1", port);
        EXPECT_FALSE(loopback.Start());
        close(held);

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
    std::vector<int> silent;
    for (int i = 0; i < 6; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(loopback.GetPort()));
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        if (i % 2 == 1)
            send(fd, "GET /callb", 10, MSG_NOSIGNAL);
        silent.push_back(fd);
    }
    for (int i = 0; i < 3; ++i) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(loopback.Poll(100));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Redirect(loopback, AF_INET, "/callback?state=s1&code=c1&realmId=42"), "HTTP/1.1 200 OK");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    EXPECT_EQ(loopback.GetResult(), LoopbackRedirect::Result::Code);
    EXPECT_EQ(loopback.Code(), "c1");
    for (const int fd : silent)
        close(fd);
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
        EXPECT_EQ(Redirect(loopback, AF_INET, target), "HTTP/1.1 400 Bad Request");
        EXPECT_EQ(loopback.GetResult(), LoopbackRedirect::Result::Waiting);
        EXPECT_EQ(loopback.Refused(), ++refused);
    }
    EXPECT_EQ(Redirect(loopback, AF_INET, "/callback?state=s1&code=c1&realmId=42"), "HTTP/1.1 200 OK");
    EXPECT_EQ(loopback.GetResult(), LoopbackRedirect::Result::Code);
    EXPECT_EQ(loopback.Code(), "c1");
    EXPECT_EQ(loopback.RealmId(), "42");
}
