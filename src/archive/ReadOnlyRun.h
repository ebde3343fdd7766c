// Finished backups kept from change: the run's files, its attachment folder
// and its manifest lose their write permission. Prune gives it back to what
// it removes.
#pragma once

#include <wx/string.h>

#include "backup/Manifest.h"

// False when a listed file or folder could not be changed; the rest are still done.
bool MakeRunReadOnly(const wxString& manifestPath, const RunManifest& run);
bool MakeRunWritable(const wxString& manifestPath, const RunManifest& run);
