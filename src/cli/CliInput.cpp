#include "cli/CliInput.h"

#include <cerrno>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "Common/gwxFileCommon.h"
#include "cli/CliSignals.h"

ReadResult ReadLineFrom(int fd, std::string& line, size_t limit)
{
    line.clear();
    bool any = false;
    for (;;) {
        if (CancelRequested())
            return ReadResult::Interrupted;
        char c;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return any ? ReadResult::Line : ReadResult::EndOfInput;
        any = true;
        if (c == '\n')
            return ReadResult::Line;
        if (line.size() < limit)
            line += c;
    }
}

bool ReadHiddenLine(const wxString& prompt, std::string& line, ReadResult& result, wxString& error)
{
    // The terminal itself, as password prompts elsewhere do: standard input
    // may be a pipe that carries other answers.
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "No terminal to ask for the password on: use --password-file or --password-command.";
        return false;
    }

    const wxScopedCharBuffer promptBytes = prompt.utf8_str();
    ssize_t ignored = write(fd, promptBytes.data(), promptBytes.length());

    struct termios saved;
    const bool haveTermios = tcgetattr(fd, &saved) == 0;
    if (haveTermios) {
        struct termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        RememberTerminalState(fd, &saved);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }

    result = ReadLineFrom(fd, line);

    if (haveTermios) {
        tcsetattr(fd, TCSAFLUSH, &saved);
        RememberTerminalState(-1, nullptr);
    }
    ignored = write(fd, "\n", 1);
    (void)ignored;
    close(fd);
    if (result != ReadResult::Line)
        WipeString(line);
    return true;
}

bool StdinIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}
