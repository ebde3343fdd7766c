#include "Common/CurlLibrary.h"

#include <type_traits>

#include "platform/SharedLibrary.h"

namespace {

struct Loaded {
    CurlLibrary functions{};
    std::string error;
    bool ready = false;
};

Loaded Open()
{
    Loaded loaded;
    // Never closed: libcurl and the TLS libraries it starts keep per-process
    // state that must not be unmapped under other threads.
    void* library = nullptr;
    const char* libraryName = nullptr;
    for (const char* name : platform::CurlLibraryNames()) {
        std::string reason;
        library = platform::OpenSharedLibrary(name, reason);
        if (library != nullptr) {
            libraryName = name;
            break;
        }
        // The first name's reason is the one that says what is missing.
        if (loaded.error.empty())
            loaded.error = reason;
    }
    if (library == nullptr)
        return loaded;
    loaded.error.clear();
    CurlLibrary& f = loaded.functions;
    bool ok = true;
    // Every name is looked up, so that the first missing one is reported.
    const auto resolve = [&](const char* name, auto& function) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(platform::FindSymbol(library, name));
        if (function == nullptr && loaded.error.empty())
            loaded.error = std::string(libraryName) + " lacks " + name;
        ok = ok && function != nullptr;
    };
    resolve("curl_global_init", f.globalInit);
    resolve("curl_global_cleanup", f.globalCleanup);
    resolve("curl_easy_init", f.easyInit);
    resolve("curl_easy_cleanup", f.easyCleanup);
    resolve("curl_easy_setopt", f.easySetopt);
    resolve("curl_easy_perform", f.easyPerform);
    resolve("curl_easy_getinfo", f.easyGetinfo);
    resolve("curl_easy_strerror", f.easyStrerror);
    resolve("curl_slist_append", f.slistAppend);
    resolve("curl_slist_free_all", f.slistFreeAll);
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
