// Message texts laid out so that a message box fits on the screen: runs of
// text without a space (URLs, paths) are broken into lines, and a very long
// run is shortened in the middle.
#pragma once

#include <wx/string.h>

class wxWindow;

// Breaks every run longer than `lineChars` into lines of at most that many
// characters, preferably after a '/', '&', '?' or similar; a run that would
// need more than `maxLines` lines keeps its beginning and end around an
// ellipsis. Existing line breaks and shorter runs stay as they are.
wxString FitLongRuns(const wxString& text, size_t lineChars, size_t maxLines = 4);

// The characters of the normal font that fit in half of the screen that
// shows `window` (or the main screen), within sensible bounds.
size_t MessageLineChars(wxWindow* window = nullptr);

// What a message box shows of `text`: credentials masked and long runs fitted.
wxString MessageForBox(const wxString& text, wxWindow* window = nullptr);
