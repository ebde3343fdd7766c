// The OAuth 2.0 loopback redirect (RFC 8252): a listener on this computer's
// loopback addresses, named "localhost" in the redirect URI since the service
// refuses IP addresses there, which takes the browser's one redirect, checks
// its `state`, answers with a short page and stops listening.
#pragma once

#include <string>

#include <wx/string.h>

class LoopbackRedirect {
public:
    enum class Result { Waiting, Code, Denied, WrongState, Failed };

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
    // other paths (a browser's favicon) are answered 404 and waited past.
    bool Poll(int milliseconds);
    void Stop();

    Result GetResult() const { return result; }
    // Result::Code: the authorisation code (wipe it after use) and company ID.
    std::string& Code() { return code; }
    const wxString& RealmId() const { return realmId; }
    // Result::Denied / Failed: the service's error word or what went wrong.
    const wxString& Error() const { return error; }

private:
    // Reads one request from `connection`, answers it and closes it.
    void Serve(int connection);

    // Both listeners at `port`, or false with none open.
    bool Listen(int port);

    std::string expectedState;
    int listeners[2] = {-1, -1}; // IPv4, IPv6
    int port = 0;
    Result result = Result::Waiting;
    std::string code;
    wxString realmId;
    wxString error;
};
