// Cutting an open file at the stream's position: ftruncate() on POSIX
// systems, _chsize_s() on Windows (64-bit lengths on both).
#pragma once

#include <cstdio>

namespace platform {

// `file` must be flushed. False with errno set when it could not be cut.
bool TruncateAtPosition(FILE* file);

} // namespace platform
