// quillvault-cli run as a child process, as a scheduler or a person runs it:
// its own session (no controlling terminal), its own environment, pipes for
// all three standard streams.
#pragma once

#include <map>
#include <regex>
#include <string>
#include <vector>

#include <csignal>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/string.h>

// The program in this build folder.
std::string CliPath();
bool CliBuilt();
std::string Str(const wxString& text);

#define REQUIRE_CLI()                                                                                                  \
    if (!CliBuilt())                                                                                                   \
    GTEST_SKIP() << "quillvault-cli is not built in this build folder"

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// One run of the program: its own session (no controlling terminal), its own
// environment, pipes for all three standard streams.
class CliProcess {
public:
    // `addressSpace`, when not 0, limits the program's memory (RLIMIT_AS).
    CliProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               rlim_t addressSpace = 0)
    {
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
            return;
        std::vector<std::string> argStore = {CliPath()};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<std::string> envStore;
        for (const auto& [name, value] : env)
            envStore.push_back(name + "=" + value);
        pid = fork();
        if (pid == 0) {
            setsid();
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            if (addressSpace != 0) {
                const rlimit limit{addressSpace, addressSpace};
                setrlimit(RLIMIT_AS, &limit);
            }
            std::vector<char*> argv, envp;
            for (auto& a : argStore)
                argv.push_back(&a[0]);
            argv.push_back(nullptr);
            for (auto& e : envStore)
                envp.push_back(&e[0]);
            envp.push_back(nullptr);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        input = in[1];
        outFd = out[0];
        errFd = err[0];
    }

    ~CliProcess()
    {
        if (pid > 0 && !finished) {
            kill(pid, SIGKILL);
            Finish();
        }
    }

    void Write(const std::string& text)
    {
        if (input >= 0 && write(input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ADD_FAILURE() << "could not write to the program";
    }

    void Signal(int signal) { kill(pid, signal); }

    // Reads until standard output matches `pattern` (or the program ends;
    // the long limit only keeps a broken run from hanging the suite).
    bool WaitForOutput(const std::regex& pattern, std::smatch* match = nullptr)
    {
        for (int rounds = 0; rounds < 1200; ++rounds) {
            if (std::regex_search(result.out, pattern)) {
                if (match)
                    std::regex_search(result.out, *match, pattern);
                return true;
            }
            if (!ReadSome(100))
                return std::regex_search(result.out, pattern);
        }
        return false;
    }

    RunResult Finish()
    {
        if (input >= 0) {
            close(input);
            input = -1;
        }
        while (ReadSome(1000)) {
        }
        int status = 0;
        waitpid(pid, &status, 0);
        finished = true;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        close(outFd);
        close(errFd);
        return result;
    }

private:
    // False once both output pipes are closed.
    bool ReadSome(int timeoutMs)
    {
        if (outClosed && errClosed)
            return false;
        struct pollfd fds[2] = {{outClosed ? -1 : outFd, POLLIN, 0}, {errClosed ? -1 : errFd, POLLIN, 0}};
        if (poll(fds, 2, timeoutMs) <= 0)
            return true;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
            if (n > 0)
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            else
                (i == 0 ? outClosed : errClosed) = true;
        }
        return !(outClosed && errClosed);
    }

    pid_t pid = -1;
    int input = -1;
    int outFd = -1;
    int errFd = -1;
    bool outClosed = false;
    bool errClosed = false;
    bool finished = false;
    RunResult result;
};

RunResult RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                 const std::string& input = std::string());
