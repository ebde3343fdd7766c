#include "cli/CliInput.h"

#include <unistd.h>

#include "Common/gwxFileCommon.h"
#include "cli/CliSignals.h"
#include "platform/Terminal.h"

ReadResult ReadLineFrom(int fd, std::string& line, size_t limit)
{
    line.clear();
    bool any = false;
    for (;;) {
        if (CancelRequested())
            return ReadResult::Interrupted;
        char c;
        const int n = platform::ReadByte(fd, c);
        if (n == -2)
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
    const int fd = platform::OpenTerminal();
    if (fd < 0) {
        error = "No terminal to ask for the password on: use --password-file or --password-command.";
        return false;
    }

    const wxScopedCharBuffer promptBytes = prompt.utf8_str();
    platform::WriteToTerminal(fd, promptBytes.data(), promptBytes.length());

    const bool hidden = platform::HideInput(fd);
    result = ReadLineFrom(fd, line);
    if (hidden)
        platform::ShowInput(fd);
    platform::WriteToTerminal(fd, "\n", 1);
    platform::CloseTerminal(fd);
    if (result != ReadResult::Line)
        WipeString(line);
    return true;
}

bool StdinIsTerminal()
{
    return platform::IsTerminal(STDIN_FILENO);
}
