// Opening a shared library at run time and finding its functions: dlopen()
// on POSIX systems, LoadLibrary() on Windows.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The file names libcurl goes by here, the preferred first.
const std::vector<const char*>& CurlLibraryNames();

// Opens the library for good (it is never closed); nullptr leaves the
// system's reason in `error`.
void* OpenSharedLibrary(const char* name, std::string& error);
void* FindSymbol(void* library, const char* name);

} // namespace platform
