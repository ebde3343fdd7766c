// What a person can do next about an error the window shows: the error's own
// text stays as it is, and a sentence in the user's words follows it.
#pragma once

#include <wx/string.h>

// `message` with its next step after a blank line, or unchanged when it
// names one already or none is known.
wxString WithAdvice(const wxString& message);
