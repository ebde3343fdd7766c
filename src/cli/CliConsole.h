// Everything the program prints goes through here, so that a progress line
// redrawn in place on a terminal and ordinary lines never garble each other.
#pragma once

#include <mutex>

#include <wx/log.h>
#include <wx/string.h>

class Console {
public:
    static Console& Get();

    // Quiet: only errors, warnings and requested data are printed.
    void SetQuiet(bool value) { quiet = value; }
    bool IsQuiet() const { return quiet; }
    // Standard output is a terminal: progress is drawn in place.
    bool IsTerminal() const { return terminal; }
    int Columns() const;

    // A line on standard output; suppressed when quiet.
    void Out(const wxString& text);
    // A line on standard output that is printed even when quiet (results the
    // user asked for: listings, help).
    void Data(const wxString& text);
    // A line on standard error.
    void Err(const wxString& text);
    // A line on standard output that the user must see exactly as it is: the
    // consent page's address, whose one-time request token the browser needs.
    // Every other line has its credentials masked.
    void Address(const wxString& text);
    // Text without line feed on standard output (a prompt).
    void Prompt(const wxString& text);
    // A passing status: drawn in place on a terminal, a plain line otherwise;
    // empty clears it.
    void Status(const wxString& text);
    // The progress line, drawn in place; terminal only.
    void SetProgressLine(const wxString& text);
    // Ends any in-place line so that what follows starts on a fresh line.
    void EndTransient();

private:
    Console();
    // `text` with its credentials masked unless `verbatim`, and its control
    // characters escaped, then the program's own `end`.
    void Write(FILE* stream, const wxString& text, bool verbatim = false, const char* end = "");
    // The program's own terminal control on standard output.
    static void WriteControl(const char* sequence);
    void EraseTransient();
    void DrawTransient();

    std::mutex mutex;
    wxString transient;
    bool transientShown = false;
    bool terminal = false;
    bool quiet = false;
};

// Log entries of the core, printed as the desktop program would show them:
// errors and warnings on standard error, messages on standard output, status
// entries as passing progress lines; information and debug entries never.
class ConsoleLog : public wxLog {
public:
    int ErrorCount() const { return errors; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    int errors = 0;
};

// Joins the lines of a log text into one: "Error - File not found:\n/x"
// becomes "Error - File not found: /x".
wxString OneLine(const wxString& text);
