#include "Common/FileLock.h"

#include <cerrno>

#include <wx/log.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const size_t kMaxHolderText = 4096;

} // namespace

FileLock::Result FileLock::Acquire(const wxString& path, wxString* reason)
{
    Release();
    const int opened = ::open(path.fn_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (opened < 0) {
        if (reason)
            *reason = wxSysErrorMsgStr(errno);
        return Failed;
    }
    if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(opened);
        if (error == EWOULDBLOCK)
            return Busy;
        if (reason)
            *reason = wxSysErrorMsgStr(error);
        return Failed;
    }
    held = opened;
    return Locked;
}

void FileLock::Release()
{
    if (held < 0)
        return;
    // Closing the last descriptor of the open file lets go of the lock.
    ::close(static_cast<int>(held));
    held = -1;
}

bool FileLock::IsLocked() const
{
    return held >= 0;
}

bool FileLock::WriteText(const std::string& text)
{
    const int fd = static_cast<int>(held);
    if (fd < 0 || ::ftruncate(fd, 0) != 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string FileLock::ReadText(const wxString& path)
{
    std::string text;
    const int opened = ::open(path.fn_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // never held by a FIFO
    if (opened < 0)
        return text;
    char buffer[kMaxHolderText];
    const ssize_t got = ::read(opened, buffer, sizeof buffer);
    if (got > 0)
        text.assign(buffer, static_cast<size_t>(got));
    ::close(opened);
    return text;
}
