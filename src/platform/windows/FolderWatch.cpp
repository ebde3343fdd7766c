#include "platform/FolderWatch.h"

#include <windows.h>

namespace platform {

struct FolderWatch::State {
    HANDLE folder = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped = {};
    alignas(DWORD) BYTE buffer[16384];
    bool pending = false;

    bool Ask()
    {
        overlapped = {};
        overlapped.hEvent = event;
        // A file's last write and a rename into the folder: what the
        // writers do when a page is finished.
        pending = ::ReadDirectoryChangesW(folder, buffer, sizeof buffer, FALSE,
                                          FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME, nullptr,
                                          &overlapped, nullptr) != 0;
        return pending;
    }
};

FolderWatch::FolderWatch() : state(new State) {}

FolderWatch::~FolderWatch()
{
    Stop();
}

bool FolderWatch::Start(const wxString& folder)
{
    Stop();
    state->folder =
        ::CreateFileW(folder.wc_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (state->folder == INVALID_HANDLE_VALUE)
        return false;
    state->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!state->event || !state->Ask()) {
        Stop();
        return false;
    }
    return true;
}

void FolderWatch::Stop()
{
    if (state->folder != INVALID_HANDLE_VALUE) {
        if (state->pending) {
            ::CancelIoEx(state->folder, &state->overlapped);
            DWORD ignored = 0;
            ::GetOverlappedResult(state->folder, &state->overlapped, &ignored, TRUE);
        }
        ::CloseHandle(state->folder);
    }
    if (state->event)
        ::CloseHandle(state->event);
    state->folder = INVALID_HANDLE_VALUE;
    state->event = nullptr;
    state->pending = false;
}

void FolderWatch::Take(const std::function<void(const wxString& name)>& finished)
{
    while (state->pending) {
        DWORD got = 0;
        if (!::GetOverlappedResult(state->folder, &state->overlapped, &got, FALSE)) {
            if (::GetLastError() != ERROR_IO_INCOMPLETE)
                Stop();
            return;
        }
        for (DWORD offset = 0; got > 0;) {
            const auto* entry = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(state->buffer + offset);
            if (entry->Action == FILE_ACTION_MODIFIED || entry->Action == FILE_ACTION_RENAMED_NEW_NAME ||
                entry->Action == FILE_ACTION_ADDED)
                finished(wxString(entry->FileName, entry->FileNameLength / sizeof(wchar_t)));
            if (entry->NextEntryOffset == 0)
                break;
            offset += entry->NextEntryOffset;
        }
        if (!state->Ask())
            return;
    }
}

} // namespace platform
