// Whether a name stands for something whose opening or reading could hold
// the program (a FIFO, a device), rather than a file or a folder: stat() on
// POSIX systems; on Windows, the device namespace (\\.\pipe\..., \\.\COM1).
#pragma once

#include <wx/string.h>

namespace platform {

bool IsSpecialFile(const wxString& path);

} // namespace platform
