#include "cli/CliPassword.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Common/gwxFileCommon.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"
#include "cli/CliInput.h"
#include "cli/CliSignals.h"

namespace {

const size_t kMaxSourceBytes = 64 * 1024;
// How long a password command may take: time for a person to answer a
// secret store's prompt, but a command that waits for nobody must not hold
// a scheduled run, and the profile it is for, for ever.
const int kCommandSeconds = 5 * 60;

// The first line, without its line end and the blanks around it (a password
// holds no spaces, so a stray one from an editor is no part of it).
std::string FirstLine(const std::string& text)
{
    std::string line = text.substr(0, text.find('\n'));
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    std::string trimmed = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    WipeString(line);
    return trimmed;
}

int Fail(const wxString& text)
{
    Console::Get().Err(text);
    return kExitPassword;
}

int FromFile(const wxString& path, std::string& secret)
{
    // Without waiting: a named pipe, which is refused below, would hold the
    // open until something writes to it.
    const int fd = open(path.utf8_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Fail(wxString::Format("Cannot read the password file \"%s\": %s.", path,
                                     wxString::FromUTF8(std::strerror(errno))));
    // The checks look at the file actually opened, not at a name that could
    // be swapped in between.
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return Fail(wxString::Format("The password file \"%s\" is not a regular file.", path));
    }
    if ((info.st_mode & 077) != 0) {
        close(fd);
        return Fail(wxString::Format("The password file \"%s\" can be read by others (mode %04o): "
                                     "allow only its owner (chmod 600).",
                                     path, static_cast<unsigned>(info.st_mode & 07777)));
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        content.append(buffer, static_cast<size_t>(n));
        if (content.size() > kMaxSourceBytes)
            break;
    }
    std::memset(buffer, ' ', sizeof(buffer));
    close(fd);
    secret = FirstLine(content);
    WipeString(content);
    if (secret.empty())
        return Fail(wxString::Format("The password file \"%s\" holds no password.", path));
    return kExitOk;
}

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

int FromCommand(const wxString& command, std::string& secret)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return Fail("The password command could not be started.");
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
        return Fail("The password command could not be started.");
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

    // Read to the end so the command is never stopped by a full pipe, but
    // no longer than the run is wanted, nor than the command may take.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCommandSeconds);
    bool stopped = false;
    bool timedOut = false;
    const auto mustStop = [&] {
        timedOut = std::chrono::steady_clock::now() >= deadline;
        stopped = timedOut || CancelRequested();
        return stopped;
    };
    std::string output;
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
        if (output.size() < kMaxSourceBytes)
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
    secret = FirstLine(output);
    WipeString(output);
    if (CancelRequested()) {
        WipeString(secret);
        Console::Get().Err("Cancelled.");
        return kExitCancelled;
    }
    if (timedOut) {
        WipeString(secret);
        return Fail(wxString::Format("The password command did not finish within %d minutes, so it was stopped.",
                                     kCommandSeconds / 60));
    }
    if (WIFSIGNALED(status)) {
        WipeString(secret);
        return Fail(wxString::Format("The password command was ended by signal %d.", WTERMSIG(status)));
    }
    if (WEXITSTATUS(status) != 0) {
        WipeString(secret);
        return Fail(wxString::Format("The password command failed (exit status %d).", WEXITSTATUS(status)));
    }
    if (secret.empty())
        return Fail("The password command printed no password.");
    return kExitOk;
}

int FromTerminal(const wxString& prompt, std::string& secret)
{
    ReadResult result = ReadResult::EndOfInput;
    wxString error;
    Console::Get().EndTransient();
    if (!ReadHiddenLine(prompt, secret, result, error))
        return Fail(error);
    if (result == ReadResult::Interrupted) {
        Console::Get().Err("Cancelled.");
        return kExitCancelled;
    }
    if (result == ReadResult::EndOfInput || secret.empty())
        return Fail("No password was entered.");
    return kExitOk;
}

int ReadSecret(const PasswordOptions& options, const wxString& prompt, std::string& secret)
{
    if (!options.file.empty())
        return FromFile(options.file, secret);
    if (!options.command.empty())
        return FromCommand(options.command, secret);
    return FromTerminal(prompt, secret);
}

} // namespace

int ReadPassword(const PasswordOptions& options, const wxString& prompt, wxString& password)
{
    std::string secret;
    const int status = ReadSecret(options, prompt, secret);
    if (status == kExitOk)
        password = wxString::FromUTF8(secret.data(), secret.size());
    WipeString(secret);
    return status;
}

bool IsAcceptablePassword(const wxString& password)
{
    if (password.empty())
        return false;
    for (wxUniChar c : password) {
        if (c.GetValue() <= 0x20 || c.GetValue() >= 0x7f)
            return false;
    }
    return true;
}

int ReadNewPassword(const PasswordOptions& options, wxString& password)
{
    int status = ReadPassword(options,
                              "Please enter a new password to protect your QuickBooks connections\n"
                              "(this should not be the same as your QuickBooks Online login): ",
                              password);
    if (status != kExitOk)
        return status;
    if (!IsAcceptablePassword(password)) {
        WipeString(password);
        return Fail("The new password must be ASCII characters without spaces.");
    }
    if (!options.FromTerminal())
        return kExitOk;

    wxString confirmation;
    status = ReadPassword(options, "Please re-enter the new password: ", confirmation);
    if (status != kExitOk) {
        WipeString(password);
        return status;
    }
    const bool same = confirmation == password;
    WipeString(confirmation);
    if (!same) {
        WipeString(password);
        return Fail("The two passwords differ.");
    }
    return kExitOk;
}
