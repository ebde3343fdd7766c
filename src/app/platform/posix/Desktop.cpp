// The desktop's differences (app/Platform.h) on GTK desktops.
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "app/Platform.h"

wxConfig* NewSettingsStore(const wxString& appName, const wxString& vendorName)
{
    // A file store without the local-file flag would have nowhere to write.
    const long style = wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE;
    // The store writes its file but does not create the folder for it.
    const wxString folder = wxStandardPaths::Get().GetUserConfigDir();
    if (!wxFileName::DirExists(folder))
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    return new wxConfig(appName, vendorName, wxEmptyString, wxEmptyString, style);
}

wxCursor LoadBusyCursor()
{
    return wxCursor(wxCURSOR_WAIT);
}

void AppendToSystemMenu(wxFrame*, int, const wxString&) {}

const char* BuildSystemName()
{
#if defined(__APPLE__)
    return "macOS";
#elif defined(__linux__)
    return "Linux";
#else
    return "Unix";
#endif
}
