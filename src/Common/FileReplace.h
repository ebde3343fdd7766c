// Putting a finished file in place under its final name in one step.
#pragma once

#include <wx/string.h>

// Renames `from` to `to`, replacing `to` if it exists. Readers of `to` see the
// old file or the new one, never a part of either. Both must be in the same
// folder (at least on the same file system).
bool RenameOver(const wxString& from, const wxString& to);

// Makes the renames in `folder` durable: until the folder itself is synced,
// a power cut may bring back the file that a rename replaced. False when it
// could not be synced.
bool SyncFolder(const wxString& folder);
