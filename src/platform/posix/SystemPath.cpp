#include "platform/SystemPath.h"

#include <cstring>

#include <unistd.h>

namespace platform {

bool CopySystemPath(const wxString& path, PathChar* buffer, size_t capacity)
{
    const wxScopedCharBuffer bytes = path.fn_str();
    if (!bytes.data() || bytes.length() >= capacity)
        return false;
    std::memcpy(buffer, bytes.data(), bytes.length() + 1);
    return true;
}

std::filesystem::path FilesystemPath(const wxString& path)
{
    return std::filesystem::path(path.fn_str().data());
}

std::string PathForCurl(const wxString& path)
{
    const wxScopedCharBuffer bytes = path.fn_str();
    return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
}

void RemoveFileFromInterrupt(const PathChar* path)
{
    ::unlink(path);
}

} // namespace platform
