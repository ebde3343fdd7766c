// The names of files finished in one folder (written and closed, or renamed
// into it), for the progress line: inotify on Linux, ReadDirectoryChangesW
// on Windows. Without one, progress shows less detail, nothing else.
#pragma once

#include <functional>
#include <memory>

#include <wx/string.h>

namespace platform {

class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool Start(const wxString& folder);
    void Stop();
    // Hands over, without waiting, each name finished since the last call.
    void Take(const std::function<void(const wxString& name)>& finished);

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace platform
