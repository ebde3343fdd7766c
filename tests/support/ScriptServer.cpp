#include "support/ScriptServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BuildSettings.h"

namespace {

const char* const python = "/usr/bin/python3";

int Spawn(std::vector<std::string> args, bool silent = false)
{
    const pid_t parent = getpid();
    const int child = fork();
    if (child == 0) {
        // A test process that dies (an abort, a hang stopped by its watchdog)
        // takes its servers along; else they would hold its output open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        if (silent) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

} // namespace

std::string SupportScriptPath(const std::string& name)
{
    return std::string(QV_SOURCE_DIR) + "/tests/support/" + name;
}

int StartPortServer(const std::vector<std::string>& args, const std::string& portFile, int& pid)
{
    pid = Spawn(args);
    if (pid < 0)
        return 0;

    // The server renames the finished port file into place, so a value read
    // here is never half written.
    for (int i = 0; i < 600; ++i) {
        std::ifstream in(portFile);
        int value = 0;
        if (in >> value && value > 0)
            return value;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

void StopServer(int pid)
{
    if (pid <= 0)
        return;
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

int RunProgram(const std::vector<std::string>& args, bool silent)
{
    const int child = Spawn(args, silent);
    if (child < 0)
        return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
