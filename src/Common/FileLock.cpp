#include "Common/FileLock.h"

#include <thread>

FileLock::Result FileLock::AcquireWithin(const wxString& path, std::chrono::milliseconds patience, wxString* reason)
{
    const auto end = std::chrono::steady_clock::now() + patience;
    Result result;
    while ((result = Acquire(path, reason)) == Busy && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return result;
}
