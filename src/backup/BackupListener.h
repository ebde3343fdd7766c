// What a backup run reports to, and asks of, whoever started it: the main
// window, the command line program, or a test.
#pragma once

#include <wx/string.h>

#include "backup/Manifest.h"
#include "backup/RunTimings.h"

class BackupListener {
public:
    virtual ~BackupListener() = default;
    // Worker thread: the text under the progress bar, and at the end the result.
    virtual void SetMessage(wxString text) = 0;
    // Worker thread: true once the user asked to cancel.
    virtual bool IsCancelled() = 0;
    // Worker thread: a percentage from 1 to 99, or -1 as the run's last event.
    // Implementations queue it thread-safely to their own thread.
    virtual void QueueWorkerEvent(int value) = 0;
    // Worker thread, before the last event: the run's manifest (empty when
    // the run wrote no file).
    virtual void SetManifestPath(const wxString& path) { (void)path; }
    // Worker thread, with each progress event: files saved so far of those
    // the run expects (attachment files count once they are known).
    virtual void SetFileCount(int saved, int expected)
    {
        (void)saved;
        (void)expected;
    }
    // Worker thread, before the last event: how the run ended.
    virtual void SetRunStatus(RunStatus status) { (void)status; }
    // Worker thread, before the last event: where the run's time went.
    virtual void SetRunTimes(const RunTimings::Figures& figures) { (void)figures; }
};
