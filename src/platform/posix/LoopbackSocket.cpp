#include "platform/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// 127.0.0.1 or ::1 at `port`; returns the length of the address.
socklen_t LoopbackAddress(bool ipv6, int port, sockaddr_storage& address)
{
    address = sockaddr_storage{};
    if (ipv6) {
        sockaddr_in6& addr = reinterpret_cast<sockaddr_in6&>(address);
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_loopback;
        addr.sin6_port = htons(static_cast<uint16_t>(port));
        return sizeof addr;
    }
    sockaddr_in& addr = reinterpret_cast<sockaddr_in&>(address);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return sizeof addr;
}

} // namespace

Socket ListenOnLoopback(bool ipv6, int port, ListenFailure& failure)
{
    failure = ListenFailure::None;
    const int family = ipv6 ? AF_INET6 : AF_INET;
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failure = errno == EAFNOSUPPORT ? ListenFailure::NoSuchFamily : ListenFailure::Other;
        return kNoSocket;
    }
    if (ipv6) {
        const int only = 1;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    }
    sockaddr_storage address;
    const socklen_t length = LoopbackAddress(ipv6, port, address);
    const int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    if (bound != 0 || listen(fd, 8) != 0) {
        failure = errno == EAFNOSUPPORT || errno == EADDRNOTAVAIL ? ListenFailure::NoSuchFamily : ListenFailure::Other;
        close(fd);
        return kNoSocket;
    }
    return fd;
}

Socket ConnectToLoopback(bool ipv6, int port)
{
    const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kNoSocket;
    sockaddr_storage address;
    const socklen_t length = LoopbackAddress(ipv6, port, address);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        close(fd);
        return kNoSocket;
    }
    return fd;
}

int LocalPort(Socket socket)
{
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    if (getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

Socket AcceptConnection(Socket listener)
{
    const int accepted = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return accepted < 0 ? kNoSocket : accepted;
}

long Receive(Socket socket, char* buffer, size_t size)
{
    for (;;) {
        const ssize_t got = recv(static_cast<int>(socket), buffer, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return -1;
        return got < 0 ? -2 : static_cast<long>(got);
    }
}

void SendAll(Socket socket, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = send(static_cast<int>(socket), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

void CloseSocket(Socket socket)
{
    if (socket != kNoSocket)
        close(static_cast<int>(socket));
}

bool WaitReadable(const std::vector<Socket>& sockets, std::vector<bool>& ready, int milliseconds)
{
    std::vector<pollfd> watched;
    for (const Socket socket : sockets)
        watched.push_back({static_cast<int>(socket), POLLIN, 0});
    ready.assign(sockets.size(), false);
    if (poll(watched.data(), watched.size(), milliseconds) < 0)
        return false;
    for (size_t i = 0; i < watched.size(); ++i)
        ready[i] = (watched[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return true;
}

} // namespace platform
