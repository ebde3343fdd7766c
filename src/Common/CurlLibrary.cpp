#include "Common/CurlLibrary.h"

#include <dlfcn.h>

namespace {

// libcurl has kept this ABI name since 2006 and promises not to change it.
const char* const kLibraryName = "libcurl.so.4";

struct Loaded {
    CurlLibrary functions{};
    std::string error;
    bool ready = false;
};

template <typename Function> bool Resolve(void* library, const char* name, Function& function, std::string& error)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr && error.empty())
        error = std::string(kLibraryName) + " lacks " + name;
    return function != nullptr;
}

Loaded Open()
{
    Loaded loaded;
    // Never closed: libcurl and the TLS libraries it starts keep per-process
    // state that must not be unmapped under other threads.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        loaded.error = reason ? reason : std::string("cannot open ") + kLibraryName;
        return loaded;
    }
    CurlLibrary& f = loaded.functions;
    std::string& e = loaded.error;
    // Every name is resolved, so that the first missing one is reported.
    bool ok = Resolve(library, "curl_global_init", f.globalInit, e);
    ok = Resolve(library, "curl_global_cleanup", f.globalCleanup, e) && ok;
    ok = Resolve(library, "curl_easy_init", f.easyInit, e) && ok;
    ok = Resolve(library, "curl_easy_cleanup", f.easyCleanup, e) && ok;
    ok = Resolve(library, "curl_easy_setopt", f.easySetopt, e) && ok;
    ok = Resolve(library, "curl_easy_perform", f.easyPerform, e) && ok;
    ok = Resolve(library, "curl_easy_getinfo", f.easyGetinfo, e) && ok;
    ok = Resolve(library, "curl_easy_strerror", f.easyStrerror, e) && ok;
    ok = Resolve(library, "curl_slist_append", f.slistAppend, e) && ok;
    ok = Resolve(library, "curl_slist_free_all", f.slistFreeAll, e) && ok;
    loaded.ready = ok;
    return loaded;
}

} // namespace

const CurlLibrary* LoadCurlLibrary(std::string* error)
{
    static const Loaded loaded = Open();
    if (!loaded.ready && error != nullptr)
        *error = loaded.error;
    return loaded.ready ? &loaded.functions : nullptr;
}
