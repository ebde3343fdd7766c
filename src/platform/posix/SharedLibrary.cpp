#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

const std::vector<const char*>& CurlLibraryNames()
{
    // libcurl has kept this ABI name since 2006 and promises not to change
    // it. Distributions that ship it built against GnuTLS under its own name
    // give the same functions.
    static const std::vector<const char*> names = {"libcurl.so.4", "libcurl-gnutls.so.4"};
    return names;
}

void* OpenSharedLibrary(const char* name, std::string& error)
{
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason ? reason : std::string("cannot open ") + name;
    }
    return library;
}

void* FindSymbol(void* library, const char* name)
{
    return dlsym(library, name);
}

} // namespace platform
