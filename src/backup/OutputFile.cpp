#include "backup/OutputFile.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "Common/FileReplace.h"

#ifndef __WINDOWS__
#include <unistd.h>
#endif

namespace {

const int kNameTries = 100;

// The temporary file being written, for RemovePendingOutputFile. A plain
// buffer and a flag: all that a signal handler may look at.
char pendingPath[4096];
volatile std::sig_atomic_t pendingSet = 0;

void SetPending(const wxString& path)
{
    pendingSet = 0;
    const wxScopedCharBuffer bytes = path.fn_str();
    if (!bytes.data() || bytes.length() >= sizeof pendingPath)
        return;
    std::memcpy(pendingPath, bytes.data(), bytes.length() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    pendingSet = 1;
}

void ClearPending()
{
    pendingSet = 0;
}

} // namespace

OutputFile::OutputFile(const wxString& path) : finalPath(path) {}

OutputFile::~OutputFile()
{
    if (tempPath.empty() || committed)
        return;
    ClearPending();
    wxLogNull quiet;
    wxRemoveFile(tempPath);
}

bool OutputFile::Create()
{
    static int counter = 0;
    const wxFileName name(finalPath);
    // Hidden, so that a file manager showing the folder during a run lists
    // the finished files only.
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        ++counter;
        const wxString candidate = name.GetPathWithSep() + "." + name.GetFullName() +
                                   wxString::Format(".%lu-%d.part", wxGetProcessId(), counter);
        wxLogNull quiet;
        wxFile file;
        // A new file only (never one that exists), with the usual permissions.
        if (file.Create(candidate, false, wxS_DEFAULT)) {
            file.Close();
            tempPath = candidate;
            SetPending(tempPath);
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
        ClearPending();
    return committed;
}

void RemovePendingOutputFile()
{
#ifndef __WINDOWS__
    if (pendingSet)
        ::unlink(pendingPath);
#else
    if (pendingSet)
        ::remove(pendingPath);
#endif
}
