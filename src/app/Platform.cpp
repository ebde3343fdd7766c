#include "app/Platform.h"

#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/stdpaths.h>

wxConfig* NewSettingsStore(const wxString& appName, const wxString& vendorName)
{
#ifdef __WXMSW__
    // The registry store reads the machine-wide key when the user's has nothing.
    const long style = wxCONFIG_USE_GLOBAL_FILE;
#else
    // A file store without the local-file flag would have nowhere to write.
    const long style = wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE;
    // The store writes its file but does not create the folder for it.
    const wxString folder = wxStandardPaths::Get().GetUserConfigDir();
    if (!wxFileName::DirExists(folder))
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
#endif
    return new wxConfig(appName, vendorName, wxEmptyString, wxEmptyString, style);
}

wxCursor LoadBusyCursor()
{
#ifdef __WXMSW__
    wxCursor cursor("c:\\windows\\cursors\\aero_busy.ani", wxBITMAP_TYPE_ANI);
    if (cursor.IsOk())
        return cursor;
#endif
    return wxCursor(wxCURSOR_WAIT);
}

void AppendToSystemMenu(wxFrame* frame, int id, const wxString& text)
{
#ifdef __WXMSW__
    if (wxMenu* systemMenu = frame->MSWGetSystemMenu()) {
        systemMenu->AppendSeparator();
        systemMenu->Append(id, text);
    }
#else
    (void)frame;
    (void)id;
    (void)text;
#endif
}

wxString HelpBookBase(const wxString& programFolder, const wxString& appName)
{
    const wxString sep = wxFILE_SEP_PATH;
    const wxString candidates[] = {
        programFolder + sep + appName,
        // Build tree: the program and the tests sit one level below the help book's folder.
        programFolder + sep + ".." + sep + "help" + sep + appName,
        // Installed: <prefix>/bin and <prefix>/share/<program>.
        programFolder + sep + ".." + sep + "share" + sep + appName.Lower() + sep + appName,
    };
    for (const wxString& base : candidates) {
        if (wxFileName::FileExists(base + ".htb") || wxFileName::FileExists(base + ".zip")) {
            wxFileName name(base);
            name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
            return name.GetFullPath();
        }
    }
    return candidates[0];
}

wxString BuildPlatformText()
{
    // The build's own platform, not the machine it happens to run on.
#if defined(__WXMSW__)
    wxString text = "Windows";
#elif defined(__linux__)
    wxString text = "Linux";
#elif defined(__APPLE__)
    wxString text = "macOS";
#else
    wxString text = "Unix";
#endif
    text += "-unicode";
#if defined(__aarch64__) || defined(_M_ARM64)
    text += "-arm64";
#elif defined(__x86_64__) || defined(_M_X64)
    text += "-x64";
#else
    text += sizeof(void*) == 8 ? "-64" : "-x86";
#endif
    return text;
}
