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

// The file that `path` names once symbolic links are followed, so that a
// replacement goes to the link's target, in the target's own folder, and the
// link stays. `path` itself when it is no link (or on Windows); empty when it
// is a link whose target cannot be reached.
wxString FollowedFilePath(const wxString& path);
