// The per-user data folder where the system's convention is not the
// toolkit's native one: on POSIX desktops the XDG base directory layout
// ($XDG_DATA_HOME/<app>, by default ~/.local/share/<app>), the same for local
// and roaming data; on Windows none, the toolkit's roaming and local
// application-data folders being the convention.
#pragma once

#include <wx/string.h>

namespace platform {

// Empty where the toolkit's own folders are used.
wxString ConventionalDataFolder(const wxString& appName);

} // namespace platform
