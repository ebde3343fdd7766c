#include "platform/SystemPath.h"

#include <cwchar>

#include <windows.h>

namespace platform {

bool CopySystemPath(const wxString& path, PathChar* buffer, size_t capacity)
{
    const std::wstring wide = path.ToStdWstring();
    if (wide.size() >= capacity)
        return false;
    std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
    return true;
}

std::filesystem::path FilesystemPath(const wxString& path)
{
    return std::filesystem::path(path.ToStdWstring());
}

std::string PathForCurl(const wxString& path)
{
    return path.utf8_string();
}

void RemoveFileFromInterrupt(const PathChar* path)
{
    // The control handler runs on a thread of its own: any call will do.
    ::DeleteFileW(path);
}

} // namespace platform
