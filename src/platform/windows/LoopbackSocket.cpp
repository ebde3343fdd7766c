#include "platform/LoopbackSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace platform {

namespace {

bool Started()
{
    // Never cleaned up: other threads may still use sockets at the end.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// 127.0.0.1 or ::1 at `port`; returns the length of the address.
int LoopbackAddress(bool ipv6, int port, sockaddr_storage& address)
{
    address = sockaddr_storage{};
    if (ipv6) {
        sockaddr_in6& addr = reinterpret_cast<sockaddr_in6&>(address);
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_loopback;
        addr.sin6_port = htons(static_cast<u_short>(port));
        return sizeof addr;
    }
    sockaddr_in& addr = reinterpret_cast<sockaddr_in&>(address);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(port));
    return sizeof addr;
}

} // namespace

Socket ListenOnLoopback(bool ipv6, int port, ListenFailure& failure)
{
    failure = ListenFailure::Other;
    if (!Started())
        return kNoSocket;
    const int family = ipv6 ? AF_INET6 : AF_INET;
    // Not inherited by the processes the program starts.
    SOCKET s = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        if (WSAGetLastError() == WSAEAFNOSUPPORT)
            failure = ListenFailure::NoSuchFamily;
        return kNoSocket;
    }
    // Without it Windows lets another program bind the same port over ours.
    const BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    if (ipv6) {
        const DWORD only = 1;
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&only), sizeof only);
    }
    sockaddr_storage address;
    const int length = LoopbackAddress(ipv6, port, address);
    const int bound = bind(s, reinterpret_cast<sockaddr*>(&address), length);
    if (bound != 0 || listen(s, 8) != 0) {
        const int error = WSAGetLastError();
        if (error == WSAEAFNOSUPPORT || error == WSAEADDRNOTAVAIL)
            failure = ListenFailure::NoSuchFamily;
        closesocket(s);
        return kNoSocket;
    }
    failure = ListenFailure::None;
    return static_cast<Socket>(s);
}

Socket ConnectToLoopback(bool ipv6, int port)
{
    if (!Started())
        return kNoSocket;
    SOCKET s = WSASocketW(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    sockaddr_storage address;
    const int length = LoopbackAddress(ipv6, port, address);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        closesocket(s);
        return kNoSocket;
    }
    return static_cast<Socket>(s);
}

int LocalPort(Socket socket)
{
    sockaddr_in addr{};
    int length = sizeof addr;
    if (getsockname(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

Socket AcceptConnection(Socket listener)
{
    SOCKET accepted = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    if (accepted == INVALID_SOCKET)
        return kNoSocket;
    u_long nonBlocking = 1;
    ioctlsocket(accepted, FIONBIO, &nonBlocking);
    ::SetHandleInformation(reinterpret_cast<HANDLE>(accepted), HANDLE_FLAG_INHERIT, 0);
    return static_cast<Socket>(accepted);
}

long Receive(Socket socket, char* buffer, size_t size)
{
    const int got = recv(static_cast<SOCKET>(socket), buffer, static_cast<int>(size), 0);
    if (got == SOCKET_ERROR)
        return WSAGetLastError() == WSAEWOULDBLOCK ? -1 : -2;
    return got;
}

void SendAll(Socket socket, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        const int n = send(static_cast<SOCKET>(socket), text.data() + sent, static_cast<int>(text.size() - sent), 0);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

void CloseSocket(Socket socket)
{
    if (socket != kNoSocket)
        closesocket(static_cast<SOCKET>(socket));
}

bool WaitReadable(const std::vector<Socket>& sockets, std::vector<bool>& ready, int milliseconds)
{
    std::vector<WSAPOLLFD> watched;
    for (const Socket socket : sockets)
        watched.push_back({static_cast<SOCKET>(socket), POLLRDNORM, 0});
    ready.assign(sockets.size(), false);
    if (WSAPoll(watched.data(), static_cast<ULONG>(watched.size()), milliseconds) == SOCKET_ERROR)
        return false;
    for (size_t i = 0; i < watched.size(); ++i)
        ready[i] = (watched[i].revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
    return true;
}

} // namespace platform
