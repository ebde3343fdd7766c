// The help pages of the program and its commands.
#pragma once

#include <wx/string.h>

extern const char* const kCliVersionText; // "quillvault-cli 1.1"

// The page for `command`, or the overview for an empty name; empty when the
// command does not exist.
wxString HelpText(const wxString& command);
