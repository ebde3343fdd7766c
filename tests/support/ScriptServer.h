// Starts one of the small Python servers of tests/support on a free port of
// 127.0.0.1 for one test (or fixture), and stops it afterwards; and runs a
// helper script to its end.
#pragma once

#include <string>
#include <vector>

#include "support/ServerProcess.h"
#include "support/TempDir.h"

class ScriptServer {
public:
    // `script` is a file name in tests/support, run by Debian's python3 with
    // "--port-file FILE" and then `extraArgs`. The script binds port 0 and
    // writes the port it got into FILE once it is listening.
    explicit ScriptServer(const std::string& script, const std::vector<std::string>& extraArgs = {});
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    bool Started() const { return port > 0; }
    int Port() const { return port; }
    // "http://127.0.0.1:PORT"
    std::string BaseURL() const;

private:
    TempDir data;
    int pid = -1;
    int port = 0;
};

// Starts `args` (a server that writes its port into `portFile` once it
// listens) and waits for the port; 0 when it did not come up. `pid` receives
// the server's process id, for StopServer.
int StartPortServer(const std::vector<std::string>& args, const std::string& portFile, int& pid);

// Path of a file in tests/support.
std::string SupportScriptPath(const std::string& name);
