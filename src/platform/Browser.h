// Opening an address in the user's web browser from the command line:
// xdg-open on POSIX desktops, the shell's default handler on Windows.
#pragma once

#include <wx/string.h>

namespace platform {

// False when there is no desktop to show a browser on, or nothing to start
// one; the caller then shows the address for the user to open.
bool StartBrowser(const wxString& url);

} // namespace platform
