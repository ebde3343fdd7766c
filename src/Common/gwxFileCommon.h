// File messages and string helpers shared by the whole program.
#pragma once

#include <string>
#include <wx/string.h>

void OpenFailedMessage(const wxString& path);
void FileNotFoundMessage(const wxString& path);

// Removes the first token from the front of `source` and returns it. Double
// quotes toggle a quoted stretch in which the delimiter is literal; a doubled
// quote inside a quoted stretch yields one quote.
wxString ExtractToken(wxString& source, wxChar delimiter);

void TrimLeadingChars(wxString& text, const wxString& chars);
void TrimTrailingChars(wxString& text, const wxString& chars);

// CR LF pairs become LF, quotes are doubled, and the whole is put in quotes.
wxString QuoteCSVField(const wxString& text);

// Overwrites every character with a space, then empties the string. For
// passwords, tokens and decrypted records.
void WipeString(wxString& text);
void WipeString(std::string& text);
