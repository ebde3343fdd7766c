#include "support/Sandbox.h"

#include <csignal>
#include <chrono>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "BuildSettings.h"
#include "Common/EasyCurl.h"

Sandbox::Sandbox(const std::vector<std::string>& extraArgs)
{
    const std::string portFile = (data.Path() + "/port").ToStdString();
    std::vector<std::string> args = {"/usr/bin/python3", std::string(QV_SOURCE_DIR) + "/sandbox/run",
                                     "--port", "0", "--port-file", portFile,
                                     "--data", (data.Path() + "/state").ToStdString(),
                                     "--seed", "1", "--idle-timeout", "900", "--quiet"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());

    pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return;

    // The sandbox writes its port once it is listening.
    for (int i = 0; i < 300; ++i) {
        std::ifstream in(portFile);
        int value = 0;
        if (in >> value && value > 0) {
            port = value;
            return;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

Sandbox::~Sandbox()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

std::string Sandbox::BaseURL() const
{
    return "http://127.0.0.1:" + std::to_string(port);
}

std::string Sandbox::Control(const std::string& pathAndQuery) const
{
    EasyCurl curl;
    wxString body;
    if (curl.GetURLToString(BaseURL() + pathAndQuery, body) != 0)
        return std::string();
    return body.ToStdString(wxConvUTF8);
}
