// An advisory lock on a whole lock file, which the system lets go of when its
// holder ends, however it ends: flock() on POSIX systems, LockFileEx() on
// Windows. It keeps out other processes and other FileLock objects of this
// process alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <wx/string.h>

class FileLock {
public:
    enum Result { Locked, Busy, Failed };

    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens `path`, creating it readable and writable by the owner only, and
    // locks it exclusively; a lock held elsewhere gives Busy at once. Failed
    // leaves the system's reason in `reason`.
    Result Acquire(const wxString& path, wxString* reason = nullptr);
    // The same, trying again while the lock is busy, for at most `patience`.
    // A holder may stop and keep it for good: no wait is without end.
    Result AcquireWithin(const wxString& path, std::chrono::milliseconds patience, wxString* reason = nullptr);
    void Release();
    bool IsLocked() const;

    // Replaces the locked file's contents: who holds it, for whoever finds
    // it busy.
    bool WriteText(const std::string& text);
    // The contents of a lock file (as far as it can be read), locked or not.
    static std::string ReadText(const wxString& path);

private:
    // The open lock file: a descriptor on POSIX systems, a handle on Windows
    // (whose invalid handle is -1 too).
    std::intptr_t held = -1;
};
