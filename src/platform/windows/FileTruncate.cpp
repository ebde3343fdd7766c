#include "platform/FileTruncate.h"

#include <cerrno>

#include <io.h>

namespace platform {

bool TruncateAtPosition(FILE* file)
{
    const long long length = _ftelli64(file);
    if (length < 0)
        return false;
    const errno_t error = _chsize_s(_fileno(file), length);
    if (error != 0)
        errno = error;
    return error == 0;
}

} // namespace platform
