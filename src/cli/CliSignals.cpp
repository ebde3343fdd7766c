#include "cli/CliSignals.h"

#include <csignal>
#include <cstring>

#include <termios.h>
#include <unistd.h>

#include "backup/OutputFile.h"
#include "Common/EasyCurl.h"
#include "cli/CliExit.h"

namespace {

volatile sig_atomic_t cancelCount = 0;
volatile sig_atomic_t savedTerminalFd = -1;
struct termios savedTerminal;

void OnCancelSignal(int)
{
    cancelCount = cancelCount + 1;
    if (cancelCount < 2)
        return;
    // The user insists: only async-signal-safe calls from here on.
    if (savedTerminalFd >= 0)
        tcsetattr(savedTerminalFd, TCSANOW, &savedTerminal);
    // The file being written keeps its temporary name at worst; removed, it
    // leaves nothing at all.
    RemovePendingOutputFiles();
    static const char text[] = "\nStopped.\n";
    ssize_t ignored = write(STDERR_FILENO, text, sizeof(text) - 1);
    (void)ignored;
    _exit(kExitCancelled);
}

} // namespace

void InstallCancelHandlers()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnCancelSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The first request also ends a transfer that waits for the server.
    EasyCurl::SetProcessCancelCheck(CancelRequested);

    // A closed pipe on stdout must not kill a backup half way.
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof(ignore));
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool CancelRequested()
{
    return cancelCount > 0;
}

void RememberTerminalState(int fd, const struct termios* state)
{
    if (state && fd >= 0) {
        savedTerminal = *state;
        savedTerminalFd = fd;
    } else {
        savedTerminalFd = -1;
    }
}
