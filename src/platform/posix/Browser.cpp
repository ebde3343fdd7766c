#include "platform/Browser.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

bool FindInPath(const char* program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    wxString folders = wxString::FromUTF8(path);
    while (!folders.empty()) {
        const wxString folder = folders.BeforeFirst(':');
        folders = folders.AfterFirst(':');
        if (!folder.empty() && access((folder + "/" + program).utf8_str(), X_OK) == 0)
            return true;
    }
    return false;
}

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

bool StartBrowser(const wxString& url)
{
    if (!HasDisplay() || !FindInPath("xdg-open"))
        return false;
    const wxScopedCharBuffer urlBytes = url.utf8_str();
    // Two forks, so that the launcher is nobody's zombie and never holds up
    // the program when the browser it starts keeps running.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, STDIN_FILENO);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execlp("xdg-open", "xdg-open", urlBytes.data(), static_cast<char*>(nullptr));
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return true;
}

} // namespace platform
