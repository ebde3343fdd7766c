// The box that ends a backup run: the worker's result, how the run ended,
// the folder the files went to, and a button that opens it.
#pragma once

#include <wx/string.h>

#include "backup/Manifest.h"

class wxWindow;

// The worker's answer to a run it refused; such a run wrote nothing anywhere.
extern const char* const kRefusedRunText;

// The text of the box: the result first, as the worker gave it, then how
// the run ended unless it is complete, then the run's manifest (the file
// name; none when the run wrote no file).
wxString BackupResultText(const wxString& result, const wxString& folder, RunStatus status,
                          const wxString& manifest = wxString());

// Shows the box with OK and "Open Folder"; Enter and Escape close it. A run
// that failed or is incomplete gets a warning icon.
void ShowBackupResult(wxWindow* parent, const wxString& title, const wxString& result, const wxString& folder,
                      RunStatus status, const wxString& manifest = wxString());
