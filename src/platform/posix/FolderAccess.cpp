#include "platform/FolderAccess.h"

#include <unistd.h>

namespace platform {

bool CanWriteInFolder(const wxString& folder)
{
    return access(folder.utf8_str(), W_OK | X_OK) == 0;
}

} // namespace platform
