#include "platform/FileKind.h"

#include <sys/stat.h>

namespace platform {

bool IsSpecialFile(const wxString& path)
{
    struct stat info;
    return ::stat(path.fn_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

bool IsPlainFile(const wxString& path)
{
    struct stat info;
    return ::lstat(path.fn_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace platform
