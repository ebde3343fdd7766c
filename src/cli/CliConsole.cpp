#include "cli/CliConsole.h"

#include <cstdio>

#include <unistd.h>

#include "Common/DisplayText.h"
#include "Common/SecretMask.h"
#include "platform/Terminal.h"

Console& Console::Get()
{
    static Console console;
    return console;
}

Console::Console() : terminal(platform::IsTerminal(STDOUT_FILENO))
{
    if (terminal)
        platform::PrepareTerminalOutput();
}

int Console::Columns() const
{
    const int columns = terminal ? platform::TerminalColumns() : 0;
    return columns > 0 ? columns : 80;
}

void Console::Write(FILE* stream, const wxString& text, bool verbatim, const char* end)
{
    // The last safety net: whatever a message quotes (a signed URL, a
    // response body), no token leaves the program in a line it prints, and
    // no control sequence from a server reaches the terminal.
    const wxString shown = DisplayText(verbatim ? text : MaskSecrets(text));
    const wxScopedCharBuffer bytes = shown.utf8_str();
    std::fwrite(bytes.data(), 1, bytes.length(), stream);
    std::fputs(end, stream);
    std::fflush(stream);
}

void Console::WriteControl(const char* sequence)
{
    std::fputs(sequence, stdout);
    std::fflush(stdout);
}

void Console::EraseTransient()
{
    if (transientShown) {
        WriteControl("\r\033[K");
        transientShown = false;
    }
}

void Console::DrawTransient()
{
    if (!terminal || quiet || transient.empty())
        return;
    // Never wider than the terminal: a wrapped line cannot be redrawn in place.
    wxString line = transient;
    const size_t width = static_cast<size_t>(Columns() - 1);
    if (line.length() > width)
        line.Truncate(width);
    WriteControl("\r");
    Write(stdout, line, false, "\033[K");
    transientShown = true;
}

void Console::Out(const wxString& text)
{
    if (quiet)
        return;
    Data(text);
}

void Console::Data(const wxString& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    EraseTransient();
    Write(stdout, text, false, "\n");
    DrawTransient();
}

void Console::Err(const wxString& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    EraseTransient();
    Write(stderr, text, false, "\n");
    DrawTransient();
}

void Console::Address(const wxString& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    EraseTransient();
    Write(stdout, text, true, "\n");
    DrawTransient();
}

void Console::Prompt(const wxString& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    EraseTransient();
    transient.clear();
    Write(stdout, text);
}

void Console::Status(const wxString& text)
{
    if (quiet)
        return;
    if (terminal) {
        SetProgressLine(text);
    } else if (!text.empty()) {
        std::lock_guard<std::mutex> lock(mutex);
        Write(stdout, text, false, "\n");
    }
}

void Console::SetProgressLine(const wxString& text)
{
    if (!terminal || quiet)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    transient = text;
    if (text.empty())
        EraseTransient();
    else
        DrawTransient();
}

void Console::EndTransient()
{
    std::lock_guard<std::mutex> lock(mutex);
    EraseTransient();
    transient.clear();
}

wxString OneLine(const wxString& text)
{
    wxString line;
    bool pendingSpace = false;
    for (wxUniChar c : text) {
        if (c == '\n' || c == '\r') {
            pendingSpace = !line.empty();
            continue;
        }
        if (pendingSpace && c != ' ')
            line += ' ';
        pendingSpace = false;
        line += c;
    }
    return line;
}

void ConsoleLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    Console& console = Console::Get();
    switch (level) {
    case wxLOG_FatalError:
    case wxLOG_Error:
        ++errors;
        console.Err(OneLine(msg));
        break;
    case wxLOG_Warning:
        console.Err(OneLine(msg));
        break;
    case wxLOG_Message:
        console.Out(msg);
        break;
    case wxLOG_Status:
        console.Status(OneLine(msg));
        break;
    default:
        // Information, debug and trace entries are not for the user.
        break;
    }
}
