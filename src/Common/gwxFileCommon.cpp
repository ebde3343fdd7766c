#include "Common/gwxFileCommon.h"

#include <wx/log.h>

void OpenFailedMessage(const wxString& path)
{
    wxLogError("Error - Failed to open file:\n%s", path);
}

void FileNotFoundMessage(const wxString& path)
{
    wxLogError("Error - File not found:\n%s", path);
}

wxString ExtractToken(wxString& source, wxChar delimiter)
{
    wxString token;
    bool inQuotes = false;
    wxUniChar previous = ' ';
    size_t used = 0;
    const size_t length = source.length();
    bool complete = false;
    // Walk with an iterator: indexing a UTF-8 wxString is linear per access.
    for (auto it = source.begin(); it != source.end() && !complete; ++it) {
        const wxUniChar c = *it;
        ++used;
        if (c == '"') {
            inQuotes = !inQuotes;
            if (inQuotes && previous == '"')
                token += '"';
            if (delimiter == '"' && !inQuotes)
                complete = true;
        } else if (c == delimiter && !inQuotes) {
            complete = true;
        } else {
            token += c;
        }
        previous = c;
    }
    source = used >= length ? wxString() : source.Mid(used);
    return token;
}

void TrimLeadingChars(wxString& text, const wxString& chars)
{
    if (chars.empty() || text.empty())
        return;
    size_t start = 0;
    for (auto it = text.begin(); it != text.end() && chars.Find(*it) != wxNOT_FOUND; ++it)
        ++start;
    if (start > 0)
        text.erase(0, start);
}

void TrimTrailingChars(wxString& text, const wxString& chars)
{
    if (chars.empty() || text.empty())
        return;
    size_t end = text.length();
    while (end > 0 && chars.Find(text[end - 1]) != wxNOT_FOUND)
        --end;
    text.Truncate(end);
}

wxString QuoteCSVField(const wxString& text)
{
    wxString quoted(text);
    quoted.Replace("\r\n", "\n");
    quoted.Replace("\"", "\"\"");
    return "\"" + quoted + "\"";
}

void WipeString(wxString& text)
{
    // Assigning in place keeps the same buffer, so the old characters are
    // overwritten rather than left behind in a released allocation.
    for (auto it = text.begin(); it != text.end(); ++it)
        *it = ' ';
    text.clear();
}

void WipeString(std::string& text)
{
    volatile char* p = text.empty() ? nullptr : &text[0];
    for (size_t i = 0; i < text.size(); ++i)
        p[i] = ' ';
    text.clear();
}
