// Writing a finished output file of the copy operations.
#pragma once

#include <string_view>

#include <wx/string.h>

// Creates or replaces `path` with `bytes`. False when the file could not be
// created or any part of it could not be written (a full disk included).
bool WriteOutputFile(const wxString& path, std::string_view bytes);
