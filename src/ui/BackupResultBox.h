// The box that ends a backup run: the worker's result, whether the run was
// cancelled, the folder the files went to, and a button that opens it.
#pragma once

#include <wx/string.h>

class wxWindow;

// The worker's answer to a run it refused; such a run wrote nothing anywhere.
extern const char* const kRefusedRunText;

// The text of the box: the result first, as the worker gave it, then the
// run's manifest (the file name; none when the run wrote no file).
wxString BackupResultText(const wxString& result, const wxString& folder, bool cancelled,
                          const wxString& manifest = wxString());

// Shows the box with OK and "Open Folder"; Enter and Escape close it.
void ShowBackupResult(wxWindow* parent, const wxString& title, const wxString& result, const wxString& folder,
                      bool cancelled, const wxString& manifest = wxString());
