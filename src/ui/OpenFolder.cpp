#include "ui/OpenFolder.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "ui/BrowserAddressDlg.h"
#include "ui/BrowserLaunch.h"

namespace {
// How long the desktop's opener is given to say that it found no file manager.
const int kOpenerVerdictMs = 3000;
} // namespace

bool OpenInFileManager(const wxString& folder, wxWindow* parent)
{
    if (!wxFileName::DirExists(folder)) {
        wxLogError("Folder not found:\n%s\nIt may have been moved or removed; choose another with Change....", folder);
        return false;
    }
    if (!LaunchFileManager(folder, kOpenerVerdictMs)) {
        // As with a browser that did not start: the path goes to the user.
        BrowserAddressDlg box(parent, "No File Manager Started",
                              "No file manager could be started on this computer.\n"
                              "The folder is here; copy its path to open it another way:",
                              folder, "&Copy Path");
        box.ShowModal();
        return false;
    }
    return true;
}
