// A file written over in place: opened without emptying it, and cut to what
// was written at the end. Emptying a file that holds data and writing it
// again makes ext4 start writing it to disk when it is closed, and frees and
// allocates its blocks and cached pages each time: for a file that takes
// every response of a run, that was a tenth of the run's CPU.
#pragma once

#include <cstdio>
#include <string_view>

#include <wx/string.h>

// Opens `path` for writing from its start, creating it when missing; null
// with errno set when it cannot be opened.
FILE* OpenForOverwrite(const wxString& path);

// Flushes `file`, cuts it at the current position and closes it. Returns 0,
// or the error number of the first step that failed; the file is closed in
// every case.
int CloseOverwritten(FILE* file);

// Writes `bytes` over `path` in place: for a file that others find by its
// name and that must stay the same file (the held response file, which
// Windows lets nobody rename over). False when any step failed.
bool OverwriteFile(const wxString& path, std::string_view bytes);
