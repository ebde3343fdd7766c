#include "ui/OpenFolder.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

bool OpenInFileManager(const wxString& folder)
{
    if (!wxFileName::DirExists(folder)) {
        wxLogError("Folder not found:\n%s", folder);
        return false;
    }
    if (!wxLaunchDefaultApplication(folder)) {
        wxLogError("Could not open the folder in the file manager:\n%s", folder);
        return false;
    }
    return true;
}
