#include "platform/SharedLibrary.h"

#include <windows.h>

namespace platform {

const std::vector<const char*>& CurlLibraryNames()
{
    // The name of curl's own build, then the one of the official Windows
    // packages.
    static const std::vector<const char*> names = {"libcurl.dll", "libcurl-x64.dll"};
    return names;
}

void* OpenSharedLibrary(const char* name, std::string& error)
{
    // Next to the program only, never from the current folder or PATH,
    // which another user's files could be in.
    wchar_t program[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring path(program, length);
    path = path.substr(0, path.find_last_of(L"\\/") + 1);
    for (const char* c = name; *c; ++c)
        path += static_cast<wchar_t>(*c);
    HMODULE library = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr)
        error = std::string("cannot open ") + name + " (Windows error " + std::to_string(::GetLastError()) + ")";
    return reinterpret_cast<void*>(library);
}

void* FindSymbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

} // namespace platform
