// The OAuth 2.0 loopback redirect (RFC 8252): a listener on this computer's
// loopback addresses, named "localhost" in the redirect URI since the service
// refuses IP addresses there, which takes the browser's one redirect, checks
// its `state`, answers with a short page and stops listening.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <wx/string.h>

#include "platform/LoopbackSocket.h"

class LoopbackRedirect {
public:
    enum class Result { Waiting, Code, Denied, Failed };

    // `port` 0: one the system picks, for services that take any port.
    LoopbackRedirect(std::string expectedState, int port);
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    // Starts listening on 127.0.0.1 and, where the system has it, on ::1 at
    // the same port, so that no other program can take the redirect on the
    // address the browser picks for "localhost". False when that port could
    // not be had.
    bool Start();
    // http://localhost:PORT/callback
    std::string RedirectURI() const;
    int GetPort() const { return port; }

    // Waits up to `milliseconds` for the redirect. Returns false while still
    // waiting; true once a result is there (see GetResult). Requests for
    // other paths (a browser's favicon) are answered 404, and redirects whose
    // `state` is not ours 400; both are waited past.
    // Connections are read side by side as their bytes come, so that one
    // that sends nothing (a browser's spare connection, say) holds up
    // neither the caller nor the others; each is given a few seconds.
    bool Poll(int milliseconds);
    void Stop();

    Result GetResult() const { return result; }
    // Result::Code: the authorisation code (wipe it after use) and company ID.
    std::string& Code() { return code; }
    const wxString& RealmId() const { return realmId; }
    // Result::Denied / Failed: the service's error word or what went wrong.
    const wxString& Error() const { return error; }
    // Redirects refused so far for a `state` that is not ours.
    int Refused() const { return refused; }

private:
    // A connection whose request head is still coming.
    struct Connection {
        platform::Socket fd;
        std::chrono::steady_clock::time_point deadline;
        std::string head;
    };

    // Answers the request whose `head` came on `connection`.
    void Serve(platform::Socket connection, std::string& head);
    // Takes what `connection` has sent; true once its head is whole, it
    // ended, or it sent more than any browser would.
    static bool Read(Connection& connection);
    void Close(Connection& connection);

    // Both listeners at `port`, or false with none open.
    bool Listen(int port);

    std::string expectedState;
    platform::Socket listeners[2] = {platform::kNoSocket, platform::kNoSocket}; // IPv4, IPv6
    std::vector<Connection> connections;
    int port = 0;
    Result result = Result::Waiting;
    int refused = 0;
    std::string code;
    wxString realmId;
    wxString error;
};
