#include "platform/DataFolder.h"

namespace platform {

wxString ConventionalDataFolder(const wxString&)
{
    return wxString();
}

} // namespace platform
