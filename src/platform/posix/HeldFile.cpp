#include "platform/HeldFile.h"

#include <cerrno>

#include <wx/filefn.h>
#include <wx/log.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Common/FileReplace.h"

namespace platform {

namespace {

// Whether the descriptor is still the file of that name: another process
// may have removed the file between an open and its lock.
bool StillNamed(int fd, const wxString& path)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::lstat(path.fn_str(), &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

} // namespace

HeldResult CreateHeldFile(const wxString& path, HeldFile& held)
{
    const int opened = ::open(path.fn_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (opened < 0)
        return errno == EEXIST ? HeldResult::NameTaken : HeldResult::Failed;
    // Removed by another process before the lock: the name is taken again.
    if (::flock(opened, LOCK_EX) != 0 || !StillNamed(opened, path)) {
        ::close(opened);
        return HeldResult::NameTaken;
    }
    held = opened;
    return HeldResult::Held;
}

void PublishHeldFile(HeldFile held, const wxString& path, const wxString& target)
{
    // Renamed while still locked, so no other process removes it half way.
    wxLogNull quiet;
    if (!RenameOver(path, target))
        wxRemoveFile(path);
    ::close(static_cast<int>(held));
}

void RemoveIfNotHeld(const wxString& path)
{
    const int opened = ::open(path.fn_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (opened < 0)
        return;
    // Only the same file that was locked here is removed.
    if (::flock(opened, LOCK_EX | LOCK_NB) == 0 && StillNamed(opened, path))
        ::unlink(path.fn_str());
    ::close(opened);
}

} // namespace platform
