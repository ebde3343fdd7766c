#include "Common/AppPaths.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "platform/DataFolder.h"

AppStandardPaths::AppStandardPaths() : wxStandardPaths()
{
    SetFileLayout(FileLayout_XDG);
}

wxString AppStandardPaths::GetUserDataDir() const
{
    const wxString folder = platform::ConventionalDataFolder(wxTheApp->GetAppName());
    return folder.empty() ? wxStandardPaths::GetUserDataDir() : folder;
}

wxString AppStandardPaths::GetUserLocalDataDir() const
{
    const wxString folder = platform::ConventionalDataFolder(wxTheApp->GetAppName());
    return folder.empty() ? wxStandardPaths::GetUserLocalDataDir() : folder;
}

bool EnsureFolder(const wxString& folder)
{
    if (wxFileName::DirExists(folder))
        return true;
    // A fresh account may not have the data home (~/.local/share) yet; the
    // program's own data folder must still come into being, privately.
    const wxStandardPathsBase& paths = wxStandardPaths::Get();
    const bool dataFolder = folder == paths.GetUserDataDir() || folder == paths.GetUserLocalDataDir();
    if (dataFolder) {
        const wxString parent = wxFileName(folder).GetPath();
        if (!parent.empty() && !wxFileName::DirExists(parent))
            wxFileName::Mkdir(parent, 0700, wxPATH_MKDIR_FULL);
    }
    // The data folder holds tokens and the last page of accounting data: it
    // is the owner's alone from the moment it exists.
    return wxFileName::Mkdir(folder, dataFolder ? 0700 : 0777) && wxFileName::DirExists(folder);
}

wxString DefaultOutputFolder()
{
    wxStandardPathsBase& paths = wxStandardPaths::Get();
    const wxString documents = paths.GetDocumentsDir();
    wxString folder = paths.GetAppDocumentsDir();
    if (folder == documents)
        folder = documents + wxFILE_SEP_PATH + wxTheApp->GetAppName();
    EnsureFolder(folder);
    return folder;
}
