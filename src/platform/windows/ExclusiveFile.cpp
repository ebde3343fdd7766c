#include "platform/ExclusiveFile.h"

#include <windows.h>

namespace platform {

ExclusiveResult CreateExclusiveFile(const wxString& path, const std::string& content)
{
    HANDLE h = ::CreateFileW(path.wc_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_EXISTS ? ExclusiveResult::Exists : ExclusiveResult::Impossible;
    DWORD written = 0;
    ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(h);
    return ExclusiveResult::Created;
}

} // namespace platform
