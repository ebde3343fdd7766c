// Servers on 127.0.0.1 for the transfer tests that run on every system: a
// port nobody listens on, and a server with one fixed answer.
#pragma once

#include <memory>
#include <string>

#include "support/ScriptServer.h"
#include "support/TempDir.h"

// A port on 127.0.0.1 that was free a moment ago and on which nobody
// listens: connections to it are refused.
int ClosedLoopbackPort();

// Answers every request with one fixed HTTP 200 body (http_fixture.py).
class FixedAnswerServer {
public:
    explicit FixedAnswerServer(const std::string& body);

    bool Started() const { return server && server->Started(); }
    std::string BaseURL() const { return server ? server->BaseURL() : "http://127.0.0.1:0"; }
    // How many requests it answered so far.
    int Requests() const;

private:
    TempDir folder;
    std::unique_ptr<ScriptServer> server;
};
