#include "backup/OutputFile.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/process.h>
#include <wx/utils.h>

#include "Common/FileReplace.h"
#include "platform/SystemPath.h"

namespace {

const int kNameTries = 100;

// The temporary files being written, for RemovePendingOutputFiles: one slot
// per file, so that every copy running at the same time (one per company
// with --jobs) is known. Fixed buffers and lock-free flags are all that a
// signal handler may look at.
const int kSlots = 32;
const size_t kPathCapacity = 4096;
enum SlotState : int { kFree, kFilling, kSet };
struct PendingSlot {
    platform::PathChar path[kPathCapacity];
    std::atomic<int> state{kFree};
};
PendingSlot pending[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");

int SetPending(const wxString& path)
{
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (pending[i].state.compare_exchange_strong(expected, kFilling)) {
            if (!platform::CopySystemPath(path, pending[i].path, kPathCapacity)) {
                pending[i].state.store(kFree);
                return -1;
            }
            pending[i].state.store(kSet);
            return i;
        }
    }
    return -1;
}

void ClearPending(int& slot)
{
    if (slot >= 0)
        pending[slot].state.store(kFree);
    slot = -1;
}

const char* const kTemporaryEnd = ".part";

bool ParseNumber(const wxString& text, unsigned long& value)
{
    return !text.empty() && text.find_first_not_of("0123456789") == wxString::npos && text.ToULong(&value);
}

// Whether the process `pid` may still run. Unsure counts as running: only
// a file of a process known to be gone may be removed.
bool ProcessMayRun(unsigned long pid)
{
    if (pid == 0 || pid > INT_MAX)
        return true;
    return wxProcess::Exists(static_cast<int>(pid));
}

} // namespace

OutputFile::OutputFile(const wxString& path) : finalPath(path) {}

OutputFile::~OutputFile()
{
    if (tempPath.empty() || committed)
        return;
    ClearPending(pendingSlot);
    wxLogNull quiet;
    wxRemoveFile(tempPath);
}

bool OutputFile::Create()
{
    static std::atomic<int> counter{0};
    const wxFileName name(finalPath);
    // Hidden, so that a file manager showing the folder during a run lists
    // the finished files only.
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const wxString candidate = name.GetPathWithSep() + "." + name.GetFullName() +
                                   wxString::Format(".%lu-%d", wxGetProcessId(), ++counter) + kTemporaryEnd;
        wxLogNull quiet;
        wxFile file;
        // A new file only (never one that exists), with the usual permissions.
        if (file.Create(candidate, false, wxS_DEFAULT)) {
            file.Close();
            tempPath = candidate;
            pendingSlot = SetPending(tempPath);
            return true;
        }
        if (wxFileName::Exists(candidate, wxFILE_EXISTS_ANY))
            continue;
        break;
    }
    return false;
}

bool OutputFile::Commit()
{
    if (tempPath.empty() || committed)
        return false;
    committed = RenameOver(tempPath, finalPath);
    if (committed)
        ClearPending(pendingSlot);
    return committed;
}

void RemovePendingOutputFiles()
{
    for (PendingSlot& slot : pending) {
        if (slot.state.load() != kSet)
            continue;
        platform::RemoveFileFromInterrupt(slot.path);
    }
}

bool ParseTemporaryName(const wxString& name, wxString& finalName, unsigned long& pid)
{
    wxString hidden, rest;
    if (!name.StartsWith(".", &hidden) || !hidden.EndsWith(kTemporaryEnd, &rest))
        return false;
    const wxString suffix = rest.AfterLast('.'); // "<process ID>-<n>"
    unsigned long n = 0;
    if (suffix.length() == rest.length() || !ParseNumber(suffix.BeforeFirst('-'), pid) ||
        !ParseNumber(suffix.AfterFirst('-'), n))
        return false;
    finalName = rest.BeforeLast('.');
    return !finalName.empty();
}

void RemoveFilesOfEndedProcesses(const wxString& folder, const wxString& pattern,
                                 const std::function<bool(const wxString& path, unsigned long& pid)>& ownerOf)
{
    wxLogNull quiet;
    wxDir dir(folder);
    std::vector<wxString> stale;
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, pattern, wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name)) {
        const wxString path = wxFileName(folder, name).GetFullPath();
        unsigned long pid = 0;
        if (ownerOf(path, pid) && !ProcessMayRun(pid))
            stale.push_back(path);
    }
    for (const wxString& path : stale)
        wxRemoveFile(path);
}

void RemoveStaleTemporaryFiles(const wxString& folder)
{
    RemoveFilesOfEndedProcesses(folder, "*" + wxString(kTemporaryEnd), [](const wxString& path, unsigned long& pid) {
        wxString finalName;
        return ParseTemporaryName(wxFileName(path).GetFullName(), finalName, pid);
    });
}
