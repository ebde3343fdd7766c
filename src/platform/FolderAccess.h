// Whether the program may create files in a folder: access() on POSIX
// systems, a trial file on Windows, where the access control list decides
// and access() looks only at the read-only attribute.
#pragma once

#include <wx/string.h>

namespace platform {

bool CanWriteInFolder(const wxString& folder);

} // namespace platform
