// A file that tells other processes it is in use for as long as its creator
// holds it, so that a cleaner never removes a living process's file: an
// flock() on POSIX systems; on Windows, an open handle that shares no
// deletion.
#pragma once

#include <cstdint>

#include <wx/string.h>

namespace platform {

// The holder's descriptor or handle; kNotHeld when none.
using HeldFile = std::intptr_t;
const HeldFile kNotHeld = -1;

enum class HeldResult { Held, NameTaken, Failed };

// Creates `path`, which must not exist, readable by the owner alone, and
// holds it in `held`.
HeldResult CreateHeldFile(const wxString& path, HeldFile& held);
// Renames the held file `path` to `target`, replacing it, and lets go of
// it; the file is removed when it cannot be renamed.
void PublishHeldFile(HeldFile held, const wxString& path, const wxString& target);
// Removes `path` unless a living process holds it; never waits (a FIFO of
// that name would hold an open for ever).
void RemoveIfNotHeld(const wxString& path);

} // namespace platform
