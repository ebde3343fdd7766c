// The folder chooser used by "Change Output Folder".
#pragma once

#include <wx/string.h>

class wxWindow;

// Shows the toolkit's folder chooser starting at `path`; on OK `path` becomes
// the chosen folder. Returns the dialog's result code.
int ChooseDirectory(wxWindow* parent, wxString& path, const wxString& message);
