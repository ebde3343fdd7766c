// Per-user folders. On Linux the data folders follow the XDG base directory
// layout ($XDG_DATA_HOME/<app>, by default ~/.local/share/<app>), which is what
// users there expect; elsewhere the toolkit's native folders are used.
#pragma once

#include <wx/stdpaths.h>

class AppStandardPaths : public wxStandardPaths {
public:
    AppStandardPaths();
    wxString GetUserDataDir() const override;
    wxString GetUserLocalDataDir() const override;
};

// Creates the last level of `folder` when it does not exist: the program's
// data folder owner-only (0700), any other folder 0777 before the umask.
// Returns whether the folder exists afterwards.
bool EnsureFolder(const wxString& folder);

// The default output folder: the documents folder's sub-folder named after
// the application, created (one level) when missing.
wxString DefaultOutputFolder();
