// A whole file read into memory, for the readers that parse a file's bytes
// as they stand.
#pragma once

#include <string>

#include <wx/string.h>

// Reads the whole regular file `path` into `bytes`, quietly: false when it is
// missing, is a folder or cannot be read, which the callers report in their
// own words. The string keeps room behind the text for the JSON reader's
// padding, so that it never has to be moved for it.
bool ReadFileBytes(const wxString& path, std::string& bytes);
