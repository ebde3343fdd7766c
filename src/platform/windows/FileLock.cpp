#include "Common/FileLock.h"

#include <wx/log.h>

#include <windows.h>

namespace {

const size_t kMaxHolderText = 4096;

} // namespace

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
    held = reinterpret_cast<std::intptr_t>(h);
    return Locked;
}

void FileLock::Release()
{
    if (held == -1)
        return;
    // Closing the handle unlocks it.
    ::CloseHandle(reinterpret_cast<HANDLE>(held));
    held = -1;
}

bool FileLock::IsLocked() const
{
    return held != -1;
}

bool FileLock::WriteText(const std::string& text)
{
    if (held == -1)
        return false;
    HANDLE h = reinterpret_cast<HANDLE>(held);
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
