// Starts the local sandbox service for one test (or fixture) on a free port of
// 127.0.0.1 with its own data folder, and stops it afterwards.
#pragma once

#include <string>
#include <vector>

#include "support/TempDir.h"

class Sandbox {
public:
    // `extraArgs` go to sandbox/run as they are (for example "--size",
    // "Invoice=2345" or "--profile", "tiny").
    explicit Sandbox(const std::vector<std::string>& extraArgs = {});
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    bool Started() const { return port > 0; }
    // "http://127.0.0.1:PORT", or https with "--tls" (trusted through the
    // QUILLVAULT_CA_FILE development setting) on LoopbackTlsHost().
    std::string BaseURL() const;
    // GET on the unsigned control interface, e.g. Control("/_control/inject?kind=throttle&count=2").
    // Returns the response body; empty on failure.
    std::string Control(const std::string& pathAndQuery) const;

private:
    TempDir data;
    int pid = -1;
    int port = 0;
    bool tls = false;
};
