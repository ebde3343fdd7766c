// Opens a folder in the desktop's file manager.
#pragma once

#include <wx/string.h>

// Through the desktop's default application for folders (xdg-open on Linux).
// Reports an error entry and returns false when none could be started.
bool OpenInFileManager(const wxString& folder);
