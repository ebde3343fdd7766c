#include "platform/Terminal.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

volatile sig_atomic_t savedTerminalFd = -1;
struct termios savedTerminal;
void (*interruptHandler)() = nullptr;

void OnSignal(int)
{
    if (interruptHandler)
        interruptHandler();
}

} // namespace

void PrepareTerminalOutput() {}

bool IsTerminal(int fd)
{
    return isatty(fd) == 1;
}

int TerminalColumns()
{
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 0;
}

int OpenTerminal()
{
    return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

void CloseTerminal(int terminal)
{
    close(terminal);
}

void WriteToTerminal(int terminal, const char* text, size_t length)
{
    const ssize_t ignored = write(terminal, text, length);
    (void)ignored;
}

int ReadByte(int fd, char& c)
{
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR)
        return -2;
    return n < 0 ? -1 : static_cast<int>(n);
}

bool HideInput(int terminal)
{
    struct termios saved;
    if (tcgetattr(terminal, &saved) != 0)
        return false;
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    savedTerminal = saved;
    savedTerminalFd = terminal;
    tcsetattr(terminal, TCSAFLUSH, &quiet);
    return true;
}

void ShowInput(int terminal)
{
    if (savedTerminalFd != terminal)
        return;
    tcsetattr(terminal, TCSAFLUSH, &savedTerminal);
    savedTerminalFd = -1;
}

void OnInterrupt(void (*handler)())
{
    interruptHandler = handler;
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocking read notices
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void IgnoreBrokenPipe()
{
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof(ignore));
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void RestoreTerminalFromInterrupt()
{
    if (savedTerminalFd >= 0)
        tcsetattr(savedTerminalFd, TCSANOW, &savedTerminal);
}

void WriteErrorFromInterrupt(const char* text, size_t length)
{
    const ssize_t ignored = write(STDERR_FILENO, text, length);
    (void)ignored;
}

void ExitFromInterrupt(int status)
{
    _exit(status);
}

} // namespace platform
