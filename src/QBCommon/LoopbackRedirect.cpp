#include "QBCommon/LoopbackRedirect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "Common/gwxFileCommon.h"
#include "QBCommon/OAuth.h"

namespace {

// A browser's request line and headers fit well within this; more is no browser.
const size_t maxRequest = 16384;
const int requestTimeoutMs = 5000;
// Connections read at once; a browser opens a few. Past this the oldest
// gives way.
const size_t maxConnections = 16;

std::string Page(int status, const char* reason, const std::string& text)
{
    const std::string body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quillvault</title></head>"
                             "<body><p>" +
                             text + "</p></body></html>";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

void SendAll(int connection, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

} // namespace

LoopbackRedirect::LoopbackRedirect(std::string state, int wantedPort)
    : expectedState(std::move(state)), port(wantedPort)
{
}

LoopbackRedirect::~LoopbackRedirect()
{
    Stop();
    WipeString(code);
}

namespace {

int Bound(int family, int port)
{
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    if (bound != 0 || listen(fd, 8) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

int PortOf(int fd)
{
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

} // namespace

bool LoopbackRedirect::Listen(int at)
{
    listeners[0] = Bound(AF_INET, at);
    if (listeners[0] < 0)
        return false;
    port = PortOf(listeners[0]);
    listeners[1] = Bound(AF_INET6, port);
    // A system without IPv6 on its loopback has no ::1 for anyone to take.
    const bool noIPv6 = listeners[1] < 0 && (errno == EAFNOSUPPORT || errno == EADDRNOTAVAIL);
    if (port != 0 && (listeners[1] >= 0 || noIPv6))
        return true;
    Stop();
    return false;
}

bool LoopbackRedirect::Start()
{
    if (port != 0)
        return Listen(port);
    // Another program may hold ::1 at the port 127.0.0.1 gave: try others.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (Listen(0))
            return true;
        port = 0;
    }
    return false;
}

std::string LoopbackRedirect::RedirectURI() const
{
    return "http://localhost:" + std::to_string(port) + "/callback";
}

void LoopbackRedirect::Stop()
{
    for (int& listener : listeners) {
        if (listener >= 0)
            close(listener);
        listener = -1;
    }
    for (Connection& connection : connections)
        Close(connection);
    connections.clear();
}

void LoopbackRedirect::Close(Connection& connection)
{
    if (connection.fd >= 0)
        close(connection.fd);
    connection.fd = -1;
    WipeString(connection.head);
}

bool LoopbackRedirect::Read(Connection& connection)
{
    char buffer[2048];
    for (;;) {
        const ssize_t got = recv(connection.fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        if (got <= 0)
            return true;
        connection.head.append(buffer, static_cast<size_t>(got));
        if (connection.head.find("\r\n\r\n") != std::string::npos || connection.head.size() >= maxRequest)
            return true;
    }
}

bool LoopbackRedirect::Poll(int milliseconds)
{
    if (result != Result::Waiting)
        return true;
    if (listeners[0] < 0) {
        result = Result::Failed;
        error = "not listening";
        return true;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const Clock::time_point now = Clock::now();
        // A connection that sent no whole request in time is answered as
        // one that sent nothing.
        for (Connection& connection : connections) {
            if (connection.deadline <= now) {
                WipeString(connection.head);
                Serve(connection.fd, connection.head);
                Close(connection);
            }
        }
        connections.erase(
            std::remove_if(connections.begin(), connections.end(), [](const Connection& c) { return c.fd < 0; }),
            connections.end());
        if (result != Result::Waiting)
            break;

        Clock::time_point wake = end;
        std::vector<pollfd> watched;
        for (const int listener : listeners) {
            if (listener >= 0)
                watched.push_back({listener, POLLIN, 0});
        }
        for (const Connection& connection : connections) {
            watched.push_back({connection.fd, POLLIN, 0});
            wake = std::min(wake, connection.deadline);
        }
        const long long wait =
            std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count());
        const int ready = poll(watched.data(), watched.size(), static_cast<int>(wait));
        if (ready < 0)
            return false; // a signal: the caller looks at why
        for (const pollfd& watch : watched) {
            if (!(watch.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (watch.fd == listeners[0] || watch.fd == listeners[1]) {
                const int accepted = accept4(watch.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (accepted < 0)
                    continue;
                if (connections.size() >= maxConnections) {
                    Close(connections.front());
                    connections.erase(connections.begin());
                }
                connections.push_back(
                    {accepted, Clock::now() + std::chrono::milliseconds(requestTimeoutMs), std::string()});
                continue;
            }
            for (Connection& connection : connections) {
                if (connection.fd != watch.fd || result != Result::Waiting || !Read(connection))
                    continue;
                Serve(connection.fd, connection.head);
                Close(connection);
            }
        }
        connections.erase(
            std::remove_if(connections.begin(), connections.end(), [](const Connection& c) { return c.fd < 0; }),
            connections.end());
        if (result != Result::Waiting || Clock::now() >= end)
            break;
    }
    if (result != Result::Waiting)
        Stop();
    return result != Result::Waiting;
}

void LoopbackRedirect::Serve(int connection, std::string& head)
{
    // "GET /callback?query HTTP/1.1": the target is all that matters.
    const size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    WipeString(head);
    const size_t space = line.find(' ');
    const size_t space2 = space == std::string::npos ? std::string::npos : line.find(' ', space + 1);
    if (space == std::string::npos || space2 == std::string::npos || line.compare(0, space, "GET") != 0) {
        SendAll(connection, Page(400, "Bad Request", "Quillvault did not understand this request."));
        return;
    }
    std::string target = line.substr(space + 1, space2 - space - 1);
    const size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    if (path != "/callback") {
        SendAll(connection, Page(404, "Not Found", "Nothing here."));
        WipeString(target);
        return;
    }
    std::string query = question == std::string::npos ? std::string() : target.substr(question + 1);
    WipeString(target);
    OAuth::KeyValuePairs pairs;
    try {
        pairs = OAuth::ParseKeyValuePairs(query);
    } catch (const std::exception&) {
        pairs.clear();
    }
    WipeString(query);
    auto value = [&pairs](const char* name) {
        const auto found = pairs.find(name);
        return found == pairs.end() ? std::string() : found->second;
    };

    const std::string state = value("state");
    if (state.empty() || state != expectedState) {
        // Not the answer to our request: someone else's redirect, or a forged
        // one that any web page or program here can send. Refused, and the
        // wait goes on, so that it cannot end the authorisation.
        ++refused;
        SendAll(connection, Page(400, "Bad Request",
                                 "This answer does not belong to the authorisation Quillvault asked for and was "
                                 "refused."));
    } else if (!value("error").empty()) {
        result = Result::Denied;
        error = wxString::FromUTF8(value("error"));
        SendAll(connection, Page(200, "OK", "Quillvault was not authorised. You can close this window."));
    } else if (value("code").empty() || value("realmId").empty()) {
        result = Result::Failed;
        error = "no code";
        SendAll(connection, Page(400, "Bad Request", "The answer holds no authorisation code."));
    } else {
        result = Result::Code;
        code = value("code");
        realmId = wxString::FromUTF8(value("realmId"));
        SendAll(connection, Page(200, "OK",
                                 "Quillvault has received the authorisation. You can close this window and return "
                                 "to Quillvault."));
    }
    for (auto& pair : pairs)
        WipeString(pair.second);
}
