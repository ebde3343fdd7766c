#include "platform/CommandOutput.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

bool HasControllingTerminal()
{
    const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Asks the command to end, and ends it if it does not within a second; with
// `ownGroup`, what it started goes with it.
void StopCommand(pid_t pid, bool ownGroup, int& status)
{
    const pid_t target = ownGroup ? -pid : pid;
    kill(target, SIGTERM);
    for (int waited = 0; waited < 20; ++waited) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return;
        usleep(50 * 1000);
    }
    kill(target, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

CommandResult RunForOutput(const wxString& command, std::chrono::seconds patience, bool (*stop)(), size_t limit,
                           std::string& output)
{
    CommandResult result;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    const wxScopedCharBuffer commandBytes = command.utf8_str();
    // At a terminal the command stays in the terminal's process group, so
    // that it can prompt there and Ctrl+C reaches all of it. Without one (a
    // schedule, a service) nothing else would stop what the command started
    // when it is stopped: it gets a group of its own.
    const bool ownGroup = !HasControllingTerminal();
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return result;
    }
    if (pid == 0) {
        // The user wrote this command on their own command line: it runs with
        // their shell rules, standard input and error untouched.
        if (ownGroup)
            setpgid(0, 0);
        dup2(pipeFds[1], STDOUT_FILENO);
        execl("/bin/sh", "sh", "-c", commandBytes.data(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (ownGroup)
        setpgid(pid, pid); // whichever of the two runs first
    close(pipeFds[1]);

    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool stopped = false;
    bool timedOut = false;
    const auto mustStop = [&] {
        timedOut = std::chrono::steady_clock::now() >= deadline;
        stopped = timedOut || stop();
        return stopped;
    };
    char buffer[4096];
    while (!mustStop()) {
        struct pollfd ready = {pipeFds[0], POLLIN, 0};
        const int polled = poll(&ready, 1, 100);
        if (polled < 0 && errno != EINTR)
            break;
        if (polled <= 0)
            continue;
        const ssize_t n = read(pipeFds[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (output.size() < limit)
            output.append(buffer, static_cast<size_t>(n));
    }
    std::memset(buffer, ' ', sizeof(buffer));
    close(pipeFds[0]);

    // A command may close its output and go on running: its end is waited
    // for under the same bounds.
    int status = 0;
    while (!stopped) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR))
            break;
        if (!mustStop())
            usleep(20 * 1000);
    }
    if (stopped)
        StopCommand(pid, ownGroup, status);
    if (timedOut)
        result.kind = CommandResult::TimedOut;
    else if (stopped)
        result.kind = CommandResult::Stopped;
    else if (WIFSIGNALED(status))
        result = {CommandResult::Signalled, WTERMSIG(status)};
    else
        result = {CommandResult::Exited, WEXITSTATUS(status)};
    return result;
}

} // namespace platform
