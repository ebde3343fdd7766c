// Opens a folder in the desktop's file manager.
#pragma once

#include <wx/string.h>

class wxWindow;

// Through the desktop's default application for folders (xdg-open on Linux).
// A missing folder is an error entry; when no file manager starts, a box over
// `parent` shows the path with a Copy button. False in both cases.
bool OpenInFileManager(const wxString& folder, wxWindow* parent);
