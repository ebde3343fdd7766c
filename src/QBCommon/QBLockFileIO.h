// Reading the credential file and the files beside it, shared by the parts
// of QBLockFile.
#pragma once

#include <string>

#include <wx/string.h>

namespace credentialfile {

enum class ReadResult { Ok, Missing, Failed };

// The whole file into `bytes` (reserved up front, so that no copy is left in
// released memory). Only a file that does not exist is missing; any other
// failure, a FIFO or device in its place too, leaves the system's reason in
// `reason`.
ReadResult ReadWholeFile(const wxString& path, std::string& bytes, wxString& reason);

} // namespace credentialfile
