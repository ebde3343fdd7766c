// The desktop program's settings as the command line reads them (it never
// writes them).
#pragma once

#include <wx/string.h>

// "INIT/LAST_PATH" with environment references expanded, when set and the
// folder exists; otherwise the default output folder (created when missing),
// with a warning when the stored folder has gone.
wxString ConfiguredOutputFolder();

// "INIT/MAX_CHAIN": incremental runs on top of one full backup before the
// next run is full; 30 when not set.
int ConfiguredMaxChain();

// Whether a backup can write into `folder`: it exists and is writable, or it
// can be created as one new level in a writable folder. `why` says otherwise.
bool OutputFolderUsable(const wxString& folder, wxString& why);
