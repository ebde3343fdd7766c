// A path shown in a field too narrow for it.
#pragma once

#include <wx/string.h>

class wxWindow;

// `path` as `window`'s font draws it within `width` pixels: whole when it
// fits, else shortened in the middle, keeping its start and its last folders.
wxString FitPathToWidth(const wxString& path, wxWindow* window, int width);
