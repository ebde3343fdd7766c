// Putting a finished file in place under its final name in one step.
#pragma once

#include <wx/string.h>

// Renames `from` to `to`, replacing `to` if it exists. Readers of `to` see the
// old file or the new one, never a part of either. Both must be in the same
// folder (at least on the same file system).
bool RenameOver(const wxString& from, const wxString& to);
