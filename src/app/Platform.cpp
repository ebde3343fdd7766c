// What is the same on every desktop; the rest is in app/platform/<system>/.
#include "app/Platform.h"

#include <wx/filename.h>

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
    wxString text = wxString(BuildSystemName()) + "-unicode";
#if defined(__aarch64__) || defined(_M_ARM64)
    text += "-arm64";
#elif defined(__x86_64__) || defined(_M_X64)
    text += "-x64";
#else
    text += sizeof(void*) == 8 ? "-64" : "-x86";
#endif
    return text;
}
