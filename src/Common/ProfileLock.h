// One backup at a time per profile (the data folder with its credential and
// response files), whichever program runs it: a lock that the system lets go
// of when the holding process ends, even when it is killed.
#pragma once

#include <wx/string.h>

#include "Common/FileLock.h"

class ProfileLock {
public:
    // `dataFolder` empty: the user's data folder.
    explicit ProfileLock(const wxString& dataFolder = wxString());

    // Takes the profile for `programName`. False when it is held already or
    // cannot be locked; `message` then says why for the user, naming the
    // program, process and start time of the holder.
    bool Acquire(const wxString& programName, wxString& message);
    void Release() { lock.Release(); }
    bool IsHeld() const { return lock.IsLocked(); }

    wxString GetPath() const { return path; }

private:
    wxString folder;
    wxString path;
    FileLock lock;
};
