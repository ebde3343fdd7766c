#include "platform/DataFolder.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace platform {

wxString ConventionalDataFolder(const wxString& appName)
{
    wxString home;
    if (!wxGetEnv("XDG_DATA_HOME", &home) || !wxIsAbsolutePath(home))
        home = wxFileName::GetHomeDir() + "/.local/share";
    return home + wxFILE_SEP_PATH + appName;
}

} // namespace platform
