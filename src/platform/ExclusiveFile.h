// A small marker file created only when its name is free, in one step, so
// that of two processes taking the same name exactly one succeeds:
// O_EXCL on POSIX systems (readable by the owner alone; the name, starting
// with a dot, hides it), CREATE_NEW with the hidden attribute on Windows.
#pragma once

#include <string>

#include <wx/string.h>

namespace platform {

enum class ExclusiveResult { Created, Exists, Impossible };

// Creates `path` holding `content`; Impossible when the folder takes no new
// file (read-only, missing).
ExclusiveResult CreateExclusiveFile(const wxString& path, const std::string& content);

} // namespace platform
