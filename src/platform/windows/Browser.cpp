#include "platform/Browser.h"

#include <windows.h>
#include <shellapi.h>

namespace platform {

bool StartBrowser(const wxString& url)
{
    // Only web addresses: the shell would open anything else as a file.
    if (!url.StartsWith("https://") && !url.StartsWith("http://"))
        return false;
    const HINSTANCE started = ::ShellExecuteW(nullptr, L"open", url.wc_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(started) > 32;
}

} // namespace platform
