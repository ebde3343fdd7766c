#include "Common/FileLock.h"

#include <thread>

#include <wx/log.h>

#ifdef __WINDOWS__
#include <wx/msw/wrapwin.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

const size_t kMaxHolderText = 4096;

} // namespace

FileLock::Result FileLock::AcquireWithin(const wxString& path, std::chrono::milliseconds patience, wxString* reason)
{
    const auto end = std::chrono::steady_clock::now() + patience;
    Result result;
    while ((result = Acquire(path, reason)) == Busy && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return result;
}

#ifdef __WINDOWS__

FileLock::Result FileLock::Acquire(const wxString& path, wxString* reason)
{
    Release();
    HANDLE h = ::CreateFileW(path.wc_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (reason)
            *reason = wxSysErrorMsgStr(::GetLastError());
        return Failed;
    }
    // One byte far beyond the holder's text is locked, so that others can
    // still read the text (Windows locks bar reading a locked range).
    OVERLAPPED region = {};
    region.OffsetHigh = 1;
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    if (!::LockFileEx(h, flags, 0, 1, 0, &region)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(h);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            return Busy;
        if (reason)
            *reason = wxSysErrorMsgStr(error);
        return Failed;
    }
    handle = h;
    return Locked;
}

void FileLock::Release()
{
    if (!handle)
        return;
    // Closing the handle unlocks it.
    ::CloseHandle(static_cast<HANDLE>(handle));
    handle = nullptr;
}

bool FileLock::IsLocked() const
{
    return handle != nullptr;
}

bool FileLock::WriteText(const std::string& text)
{
    if (!handle)
        return false;
    HANDLE h = static_cast<HANDLE>(handle);
    LARGE_INTEGER start = {};
    DWORD written = 0;
    return ::SetFilePointerEx(h, start, nullptr, FILE_BEGIN) && ::SetEndOfFile(h) &&
           ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

std::string FileLock::ReadText(const wxString& path)
{
    std::string text;
    HANDLE h = ::CreateFileW(path.wc_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return text;
    char buffer[kMaxHolderText];
    DWORD got = 0;
    if (::ReadFile(h, buffer, sizeof buffer, &got, nullptr))
        text.assign(buffer, got);
    ::CloseHandle(h);
    return text;
}

#else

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
    fd = opened;
    return Locked;
}

void FileLock::Release()
{
    if (fd < 0)
        return;
    // Closing the last descriptor of the open file lets go of the lock.
    ::close(fd);
    fd = -1;
}

bool FileLock::IsLocked() const
{
    return fd >= 0;
}

bool FileLock::WriteText(const std::string& text)
{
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

#endif
