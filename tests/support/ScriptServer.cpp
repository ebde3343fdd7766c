#include "support/ScriptServer.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "BuildSettings.h"

namespace {

const char* const python = "/usr/bin/python3";

} // namespace

int StartPortServer(const std::vector<std::string>& args, const std::string& portFile, int& pid)
{
    pid = StartProcess(args);
    if (pid < 0)
        return 0;

    // The server renames the finished port file into place, so a value read
    // here is never half written.
    for (int i = 0; i < 600; ++i) {
        std::ifstream in(portFile);
        int value = 0;
        if (in >> value && value > 0)
            return value;
        if (HasExited(pid)) {
            pid = -1;
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

std::string SupportScriptPath(const std::string& name)
{
    return std::string(QV_SOURCE_DIR) + "/tests/support/" + name;
}

ScriptServer::ScriptServer(const std::string& script, const std::vector<std::string>& extraArgs)
{
    const std::string portFile = (data.Path() + "/port").ToStdString();
    std::vector<std::string> args = {python, SupportScriptPath(script), "--port-file", portFile};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    port = StartPortServer(args, portFile, pid);
}

ScriptServer::~ScriptServer()
{
    StopServer(pid);
}

std::string ScriptServer::BaseURL() const
{
    return "http://127.0.0.1:" + std::to_string(port);
}
