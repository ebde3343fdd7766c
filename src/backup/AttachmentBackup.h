// The attachment step of a backup run: every file attached to the company's
// records is fetched from the storage host and saved into one folder of the
// run. The files' records are read page by page as the run's other pages
// are; each file goes straight to disk under a temporary name and is checked
// against the size its record announces.
#pragma once

#include <chrono>

#include <functional>
#include <string>

#include <wx/string.h>

#include "backup/AttachmentList.h"
#include "backup/RunTimings.h"

class QBOnline;

class AttachmentBackup {
public:
    // What the run around the step provides. Every function must be set.
    struct Hooks {
        // True once the run is to stop.
        std::function<bool()> stopRequested;
        // The progress text and the files done of those known so far.
        std::function<void(const wxString& message, int done, int expected)> progress;
        // The service throttles: wait before the request is repeated (its
        // answer's Retry-After asked for `retryAfterSeconds`, 0: none); false
        // once the request has been throttled for too long.
        std::function<bool(int done, int expected, std::chrono::steady_clock::duration throttledFor,
                           long retryAfterSeconds)>
            throttleWait;
        // A file was saved under `path`.
        std::function<void(const wxString& path, const AttachmentFile& file)> saved;
        // Where the step's pauses and requests are accounted; none when null.
        RunTimings* timings = nullptr;
    };

    // The files go into `folder`, created when the first one is saved.
    AttachmentBackup(QBOnline& client, const wxString& folder, Hooks hooks);

    // False when the list of attachments could not be had in full; a file
    // that fails is reported and does not end the step.
    bool Run();
    // Only the files of Attachables changed or created after `time`
    // ("2016-11-06T13:25:30+00:00"), for an incremental run.
    void OnlyChangedSince(const wxString& time) { changedSince = time; }

    int Saved() const { return saved; }
    int Expected() const { return expected; }

private:
    bool SaveFile(const AttachmentFile& file);
    // One try on `url`; `why` says what went wrong, empty when cancelled.
    bool Download(const std::string& url, const AttachmentFile& file, const wxString& finalPath, wxString& why);
    bool FreshURL(const AttachmentFile& file, std::string& url);
    // Repeats `request` while the service throttles and no stop is wanted.
    bool WithRetry(const std::function<bool()>& request);
    void Progress();

    QBOnline& client;
    wxString folder;
    Hooks hooks;
    wxString changedSince;
    int saved = 0;
    int expected = 0;
};
