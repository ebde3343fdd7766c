#include "QBCommon/LoopbackRedirect.h"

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

using platform::SendAll;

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

bool LoopbackRedirect::Listen(int at)
{
    platform::ListenFailure failure;
    listeners[0] = platform::ListenOnLoopback(false, at, failure);
    if (listeners[0] < 0)
        return false;
    port = platform::LocalPort(listeners[0]);
    listeners[1] = platform::ListenOnLoopback(true, port, failure);
    // A system without IPv6 on its loopback has no ::1 for anyone to take.
    const bool noIPv6 = listeners[1] < 0 && failure == platform::ListenFailure::NoSuchFamily;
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
    for (platform::Socket& listener : listeners) {
        platform::CloseSocket(listener);
        listener = platform::kNoSocket;
    }
    for (Connection& connection : connections)
        Close(connection);
    connections.clear();
}

void LoopbackRedirect::Close(Connection& connection)
{
    platform::CloseSocket(connection.fd);
    connection.fd = platform::kNoSocket;
    WipeString(connection.head);
}

bool LoopbackRedirect::Read(Connection& connection)
{
    char buffer[2048];
    for (;;) {
        const long got = platform::Receive(connection.fd, buffer, sizeof buffer);
        if (got == -1)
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
        std::vector<platform::Socket> watched;
        for (const platform::Socket listener : listeners) {
            if (listener >= 0)
                watched.push_back(listener);
        }
        for (const Connection& connection : connections) {
            watched.push_back(connection.fd);
            wake = std::min(wake, connection.deadline);
        }
        const long long wait =
            std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count());
        std::vector<bool> ready;
        if (!platform::WaitReadable(watched, ready, static_cast<int>(wait)))
            return false; // a signal: the caller looks at why
        for (size_t w = 0; w < watched.size(); ++w) {
            if (!ready[w])
                continue;
            const platform::Socket watch = watched[w];
            if (watch == listeners[0] || watch == listeners[1]) {
                const platform::Socket accepted = platform::AcceptConnection(watch);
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
                if (connection.fd != watch || result != Result::Waiting || !Read(connection))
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

void LoopbackRedirect::Serve(platform::Socket connection, std::string& head)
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
