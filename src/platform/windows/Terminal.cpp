#include "platform/Terminal.h"

#include <atomic>
#include <initializer_list>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform {

namespace {

std::atomic<HANDLE> hiddenInput{nullptr};
DWORD savedMode = 0;
void (*interruptHandler)() = nullptr;

BOOL WINAPI OnControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (interruptHandler)
            interruptHandler();
        return TRUE;
    default:
        return FALSE;
    }
}

HANDLE HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

} // namespace

void PrepareTerminalOutput()
{
    ::SetConsoleOutputCP(CP_UTF8);
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE h = ::GetStdHandle(which);
        DWORD mode = 0;
        if (::GetConsoleMode(h, &mode))
            ::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

bool IsTerminal(int fd)
{
    // _isatty() is true for the NUL device as well: a console answers this.
    DWORD mode = 0;
    return ::GetConsoleMode(HandleOf(fd), &mode) != 0;
}

int TerminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 0;
}

int OpenTerminal()
{
    HANDLE h = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    DWORD mode = 0;
    if (!::GetConsoleMode(h, &mode)) {
        ::CloseHandle(h);
        return -1;
    }
    // Text mode: the line ends as "\n", as typed on any other terminal.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_TEXT);
    if (fd < 0)
        ::CloseHandle(h);
    return fd;
}

void CloseTerminal(int terminal)
{
    _close(terminal);
}

void WriteToTerminal(int, const char* text, size_t length)
{
    HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(out, text, static_cast<DWORD>(length), &written, nullptr);
    ::CloseHandle(out);
}

int ReadByte(int fd, char& c)
{
    const int n = _read(fd, &c, 1);
    return n < 0 ? -1 : n;
}

bool HideInput(int terminal)
{
    HANDLE h = HandleOf(terminal);
    DWORD mode = 0;
    if (!::GetConsoleMode(h, &mode))
        return false;
    savedMode = mode;
    hiddenInput.store(h);
    return ::SetConsoleMode(h, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

void ShowInput(int terminal)
{
    HANDLE h = HandleOf(terminal);
    if (hiddenInput.load() != h)
        return;
    ::SetConsoleMode(h, savedMode);
    hiddenInput.store(nullptr);
}

void OnInterrupt(void (*handler)())
{
    interruptHandler = handler;
    ::SetConsoleCtrlHandler(OnControl, TRUE);
}

void IgnoreBrokenPipe() {}

void RestoreTerminalFromInterrupt()
{
    if (HANDLE h = hiddenInput.load())
        ::SetConsoleMode(h, savedMode);
}

void WriteErrorFromInterrupt(const char* text, size_t length)
{
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
}

void ExitFromInterrupt(int status)
{
    // From the control handler's own thread: the process ends at once.
    _exit(status);
}

} // namespace platform
