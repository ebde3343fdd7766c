// Reading a file that must be the user's own secret (a password file):
// mode bits on POSIX systems, the file's owner and access control list on
// Windows.
#pragma once

#include <string>

#include <wx/string.h>

namespace platform {

enum class PrivateFile { Read, CannotOpen, NotRegular, OpenToOthers };

// Opens `path` without waiting (a named pipe would hold the open until
// something writes to it; it is refused), checks the file actually opened,
// and reads at most about `limit` bytes into `content`. `detail`: the
// system's reason for CannotOpen, or how others may read it for
// OpenToOthers, as "(...): what to do".
PrivateFile ReadPrivateFile(const wxString& path, size_t limit, std::string& content, wxString& detail);

} // namespace platform
