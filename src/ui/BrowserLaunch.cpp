#include "ui/BrowserLaunch.h"

#include <string>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/log.h>
#include <wx/utils.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

#if defined(__UNIX__) && !defined(__APPLE__)
#define QV_WATCH_OPENER 1
#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifdef __WXGTK__
// The desktop's own handler of web links, as GTK asks GIO for it: the
// toolkit's launcher tries it first too. Looked up at run time, since the
// program is not built against GTK's headers; GIO is loaded with GTK.
bool LaunchThroughDesktop(const wxString& url)
{
    using Launch = int (*)(const char*, void*, void**);
    using FreeError = void (*)(void*);
    static const auto launch = reinterpret_cast<Launch>(dlsym(RTLD_DEFAULT, "g_app_info_launch_default_for_uri"));
    static const auto freeError = reinterpret_cast<FreeError>(dlsym(RTLD_DEFAULT, "g_error_free"));
    if (!launch)
        return false;
    void* error = nullptr;
    const bool started = launch(url.utf8_str().data(), nullptr, &error) != 0;
    if (error && freeError)
        freeError(error);
    return started;
}
#endif

#ifdef QV_WATCH_OPENER

const int kPollMs = 50;

// Runs in a child of the program, which has threads: only calls that are safe
// after fork() from here on. Starts the opener and ends with its exit status,
// or with 0 when it is still running after `verdictMs` (it then waits for the
// browser it started). The opener outlives this go-between and is never the
// program's child, so nobody has to wait for it later.
[[noreturn]] void RunGoBetween(char* const argv[], int verdictMs)
{
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &plain, nullptr);
    setsid();

    const pid_t opener = fork();
    if (opener == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execv(argv[0], argv);
        _exit(127);
    }
    if (opener < 0)
        _exit(126);
    for (int waited = 0; waited < verdictMs; waited += kPollMs) {
        int status = 0;
        const pid_t ended = waitpid(opener, &status, WNOHANG);
        if (ended == opener)
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
        if (ended < 0 && errno != EINTR)
            _exit(0);
        const struct timespec pause = {0, kPollMs * 1000L * 1000L};
        nanosleep(&pause, nullptr);
    }
    _exit(0);
}

// xdg-open ends with a non-zero status when it finds nothing to open the
// address with, which the toolkit's launcher never learns.
bool RunOpener(const wxString& opener, const wxString& url, int verdictMs)
{
    std::string program(opener.utf8_str().data());
    std::string address(url.utf8_str().data());
    char* const argv[] = {program.data(), address.data(), nullptr};

    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        RunGoBetween(argv, verdictMs);

    int status = 0;
    pid_t ended;
    do
        ended = waitpid(child, &status, 0);
    while (ended < 0 && errno == EINTR);
    if (ended != child)
        return true; // someone else collected it: no verdict, assume the best
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif

} // namespace

namespace {
enum class Launch { Started, Failed, NoOpener };

// The desktop's own handler first, then its opener, watched.
Launch LaunchWithDesktop(const wxString& uri, const wxString& openerArgument, int verdictMs)
{
#ifdef __WXGTK__
    if (LaunchThroughDesktop(uri))
        return Launch::Started;
#endif
#ifdef QV_WATCH_OPENER
    wxString path, opener;
    if (wxGetEnv("PATH", &path) && wxFindFileInPath(&opener, path, "xdg-open"))
        return RunOpener(opener, openerArgument, verdictMs) ? Launch::Started : Launch::Failed;
#else
    (void)openerArgument;
    (void)verdictMs;
#endif
    return Launch::NoOpener;
}
} // namespace

bool LaunchBrowser(const wxString& url, int verdictMs)
{
    const Launch launched = LaunchWithDesktop(url, url, verdictMs);
    if (launched != Launch::NoOpener)
        return launched == Launch::Started;
    // The caller tells the user what failed, with the address to open.
    wxLogNull quiet;
    return wxLaunchDefaultBrowser(url);
}

bool LaunchFileManager(const wxString& folder, int verdictMs)
{
    const Launch launched =
        LaunchWithDesktop(wxFileSystem::FileNameToURL(wxFileName::DirName(folder)), folder, verdictMs);
    if (launched != Launch::NoOpener)
        return launched == Launch::Started;
    wxLogNull quiet;
    return wxLaunchDefaultApplication(folder);
}
