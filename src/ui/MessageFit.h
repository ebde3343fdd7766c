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

// Breaks every line longer than `lineChars` at its last blank within that
// width (a run without blanks stays whole: FitLongRuns is for those).
wxString WrapLongLines(const wxString& text, size_t lineChars);

// What a message box shows of `text`: long runs fitted to `lineChars` and
// lines longer than one and a half times that wrapped, so that the box stays
// narrower than the screen; the toolkit's generic box lays a line out as
// one, however long.
wxString FitForBox(const wxString& text, size_t lineChars);

// The characters of the normal font that fit in half of the screen that
// shows `window` (or the main screen), within sensible bounds.
size_t MessageLineChars(wxWindow* window = nullptr);

// What a message box shows of `text`: credentials masked, fitted for a box.
wxString MessageForBox(const wxString& text, wxWindow* window = nullptr);
