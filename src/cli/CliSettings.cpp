#include "cli/CliSettings.h"

#include <memory>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/filename.h>

#include "Common/AppPaths.h"
#include "cli/CliConsole.h"
#include "platform/FolderAccess.h"

wxString ConfiguredOutputFolder()
{
    // The same store and style as the desktop program: the user's file, with
    // the machine-wide one behind it.
    std::unique_ptr<wxConfigBase> config(new wxConfig(wxTheApp->GetAppName(), wxTheApp->GetVendorName(), wxEmptyString,
                                                      wxEmptyString,
                                                      wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE));
    wxString stored;
    if (config->Read("INIT/LAST_PATH", &stored) && !stored.empty()) {
        if (wxFileName::DirExists(stored))
            return stored;
        Console::Get().Err(
            wxString::Format("Last %s folder not found. Using default output folder.", wxTheApp->GetAppName()));
    }
    return DefaultOutputFolder();
}

int ConfiguredMaxChain()
{
    std::unique_ptr<wxConfigBase> config(new wxConfig(wxTheApp->GetAppName(), wxTheApp->GetVendorName(), wxEmptyString,
                                                      wxEmptyString,
                                                      wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE));
    long maxChain = 30;
    config->Read("INIT/MAX_CHAIN", &maxChain, 30L);
    return maxChain < 0 ? 30 : static_cast<int>(maxChain);
}

bool OutputFolderUsable(const wxString& folder, wxString& why)
{
    wxFileName name = wxFileName::DirName(folder);
    name.MakeAbsolute();
    const wxString path = name.GetPath();
    if (wxFileName::DirExists(path)) {
        if (platform::CanWriteInFolder(path))
            return true;
        why = "Cannot write to the output folder: " + path;
        return false;
    }
    if (wxFileName::Exists(path)) {
        why = "The output folder is not a folder: " + path;
        return false;
    }
    // The run creates one level, as the desktop program does.
    name.RemoveLastDir();
    const wxString parent = name.GetPath();
    if (wxFileName::DirExists(parent) && platform::CanWriteInFolder(parent))
        return true;
    why = "Cannot create the output folder: " + path;
    return false;
}
