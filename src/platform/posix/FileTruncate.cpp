#include "platform/FileTruncate.h"

#include <unistd.h>

namespace platform {

bool TruncateAtPosition(FILE* file)
{
    const off_t length = ftello(file);
    return length >= 0 && ::ftruncate(fileno(file), length) == 0;
}

} // namespace platform
