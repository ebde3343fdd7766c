// The OAuth 2.0 loopback redirect (RFC 8252): a listener on 127.0.0.1 at a
// port the system picks, which takes the browser's one redirect, checks its
// `state`, answers with a short page and stops listening.
#pragma once

#include <string>

#include <wx/string.h>

class LoopbackRedirect {
public:
    enum class Result { Waiting, Code, Denied, WrongState, Failed };

    explicit LoopbackRedirect(std::string expectedState);
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    // Starts listening; false when no socket could be had.
    bool Start();
    // http://127.0.0.1:PORT/callback
    std::string RedirectURI() const;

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

    std::string expectedState;
    int listener = -1;
    int port = 0;
    Result result = Result::Waiting;
    std::string code;
    wxString realmId;
    wxString error;
};
