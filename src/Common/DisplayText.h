// Text that came from elsewhere (a server's answer, a redirect, a file) made
// safe to show: a terminal must not take its bytes as commands.
#pragma once

#include <wx/string.h>

// The text with every control character except line feed and tab (C0, DEL
// and C1, carriage return included) written as a visible escape, "\x1b".
wxString DisplayText(const wxString& text);
