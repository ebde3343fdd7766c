// A path as the system's own file calls take it, in a fixed buffer, for the
// one place that must remove files from inside a signal handler: bytes in
// the file name encoding on POSIX systems, UTF-16 on Windows.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include <wx/string.h>

namespace platform {

#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// False when the path does not fit `capacity` characters with its end.
bool CopySystemPath(const wxString& path, PathChar* buffer, size_t capacity);
// Async-signal-safe where the system has such a thing.
void RemoveFileFromInterrupt(const PathChar* path);

// A path for the standard library's file system calls.
std::filesystem::path FilesystemPath(const wxString& path);

// A path as libcurl takes it (built for Unicode on Windows, it reads UTF-8).
std::string PathForCurl(const wxString& path);

} // namespace platform
