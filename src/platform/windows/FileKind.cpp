#include "platform/FileKind.h"

#include <wx/filename.h>

#include <windows.h>

namespace platform {

bool IsSpecialFile(const wxString& path)
{
    wxString name = path;
    name.Replace("/", "\\");
    if (name.StartsWith("\\\\.\\") || name.StartsWith("\\\\?\\pipe\\") || name.StartsWith("\\\\?\\GLOBALROOT"))
        return true;
    // A reserved device name (NUL, CON, COM1, ...) in any folder.
    HANDLE h = ::CreateFileW(path.wc_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool special = ::GetFileType(h) != FILE_TYPE_DISK;
    ::CloseHandle(h);
    return special;
}

bool IsPlainFile(const wxString& path)
{
    return wxFileName::FileExists(path);
}

} // namespace platform
