#include "ui/MessageFit.h"

#include <algorithm>

#include <wx/arrstr.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/window.h>

#include "Common/SecretMask.h"

namespace {

const size_t kMinLineChars = 30;
const size_t kMaxLineChars = 90;
const wxString kBreakAfter = "/&?=,;-_.:";
const wxString kEllipsis = wxString::FromUTF8("\xE2\x80\xA6");

// Splits one run without spaces into lines of at most `lineChars`.
wxString BreakRun(const wxString& run, size_t lineChars)
{
    wxString out;
    size_t pos = 0;
    while (run.length() - pos > lineChars) {
        size_t cut = lineChars;
        // A break after a separator in the last third of the line reads better.
        for (size_t i = lineChars; i > lineChars * 2 / 3; --i) {
            if (kBreakAfter.Find(run[pos + i - 1]) != wxNOT_FOUND) {
                cut = i;
                break;
            }
        }
        out += run.Mid(pos, cut) + "\n";
        pos += cut;
    }
    return out + run.Mid(pos);
}

wxString FitRun(const wxString& run, size_t lineChars, size_t maxLines)
{
    if (run.length() <= lineChars)
        return run;
    if (run.length() > lineChars * maxLines) {
        // The head says what it is, the tail where it ends.
        const size_t keep = lineChars * maxLines - 1;
        const size_t tail = keep / 3;
        const wxString shortened = run.Left(keep - tail) + kEllipsis + run.Right(tail);
        return BreakRun(shortened, lineChars);
    }
    return BreakRun(run, lineChars);
}

} // namespace

wxString FitLongRuns(const wxString& text, size_t lineChars, size_t maxLines)
{
    lineChars = std::max<size_t>(lineChars, 2);
    maxLines = std::max<size_t>(maxLines, 1);
    wxString out;
    wxString run;
    for (wxUniChar c : text) {
        if (c == ' ' || c == '\n' || c == '\t') {
            out += FitRun(run, lineChars, maxLines);
            out += c;
            run.clear();
        } else {
            run += c;
        }
    }
    return out + FitRun(run, lineChars, maxLines);
}

wxString WrapLongLines(const wxString& text, size_t lineChars)
{
    lineChars = std::max<size_t>(lineChars, 2);
    wxString out;
    size_t lineStart = 0; // in `out`
    for (wxUniChar c : text) {
        out += c;
        if (c == '\n') {
            lineStart = out.length();
            continue;
        }
        if (out.length() - lineStart <= lineChars)
            continue;
        const size_t blank = out.find_last_of(" ", out.length() - 1);
        if (blank == wxString::npos || blank < lineStart)
            continue;
        out[blank] = '\n';
        lineStart = blank + 1;
    }
    return out;
}

static bool IsPathLine(const wxString& line)
{
    return line.StartsWith("/") || line.StartsWith("\\\\") || line.StartsWith("~/") ||
           (line.length() > 2 && wxIsalpha(line[0]) && line[1] == ':' && (line[2] == '\\' || line[2] == '/'));
}

wxString FitForBox(const wxString& text, size_t lineChars)
{
    // A path stands on lines of its own, broken after its separators only
    // where it must be, never at the blanks inside a folder's name.
    // Sentences may run wider than runs are broken: a short one stays whole.
    wxString out;
    wxString rest;
    const auto flushRest = [&] {
        out += WrapLongLines(FitLongRuns(rest, lineChars), lineChars * 3 / 2);
        rest.clear();
    };
    const wxArrayString lines = wxSplit(text, '\n', '\0');
    for (size_t i = 0; i < lines.size(); ++i) {
        const wxString& line = lines[i];
        const wxString end = i + 1 < lines.size() ? "\n" : "";
        if (IsPathLine(line)) {
            flushRest();
            out += FitRun(line, std::max<size_t>(lineChars * 3 / 2, 2), 8) + end;
        } else {
            rest += line + end;
        }
    }
    flushRest();
    return out;
}

size_t MessageLineChars(wxWindow* window)
{
    int displayIndex = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    if (displayIndex == wxNOT_FOUND)
        displayIndex = 0;
    const int screenWidth = wxDisplay(static_cast<unsigned>(displayIndex)).GetClientArea().GetWidth();

    // Message boxes may show their text larger and in bold.
    wxScreenDC dc;
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold();
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.2);
    dc.SetFont(font);
    const wxString sample = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789%&=/";
    const int charWidth = std::max(1, dc.GetTextExtent(sample).x / static_cast<int>(sample.length()));
    const size_t fitting = static_cast<size_t>(std::max(0, screenWidth / 2 / charWidth));
    return std::clamp(fitting, kMinLineChars, kMaxLineChars);
}

wxString MessageForBox(const wxString& text, wxWindow* window)
{
    return FitForBox(MaskSecrets(text), MessageLineChars(window));
}
