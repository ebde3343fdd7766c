// What a name stands for: stat() and lstat() on POSIX systems; on Windows,
// the device namespace (\\.\pipe\..., \\.\COM1) and the file's attributes.
#pragma once

#include <wx/string.h>

namespace platform {

// Whether opening or reading it could hold the program (a FIFO, a device),
// rather than a file or a folder.
bool IsSpecialFile(const wxString& path);
// Whether it is a regular file itself, not a symbolic link to one (POSIX).
bool IsPlainFile(const wxString& path);

} // namespace platform
