#include "platform/FolderWatch.h"

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

struct FolderWatch::State {
    int fd = -1;
};

FolderWatch::FolderWatch() : state(new State) {}

FolderWatch::~FolderWatch()
{
    Stop();
}

bool FolderWatch::Start(const wxString& folder)
{
    Stop();
    state->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (state->fd >= 0 && inotify_add_watch(state->fd, folder.utf8_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
        Stop();
    return state->fd >= 0;
}

void FolderWatch::Stop()
{
    if (state->fd >= 0)
        close(state->fd);
    state->fd = -1;
}

void FolderWatch::Take(const std::function<void(const wxString& name)>& finished)
{
    if (state->fd < 0)
        return;
    alignas(struct inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = read(state->fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t offset = 0; offset < n;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            if (event->len > 0)
                finished(wxString::FromUTF8(event->name));
            offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
}

} // namespace platform
