#include "platform/FolderAccess.h"

#include <windows.h>

namespace platform {

bool CanWriteInFolder(const wxString& folder)
{
    wchar_t name[MAX_PATH];
    if (!::GetTempFileNameW(folder.wc_str(), L"qv", 0, name))
        return false;
    ::DeleteFileW(name);
    return true;
}

} // namespace platform
