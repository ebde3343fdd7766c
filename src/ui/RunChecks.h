// The checks of the runs a window lists, made one after the other on a
// thread of their own, so that the window never waits for them: each result
// is handed to the window as it comes. Each run is checked as verify checks
// it: its files, its books, and the backups an incremental run builds on.
#pragma once

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include <wx/event.h>
#include <wx/string.h>

#include "archive/ManifestChain.h"
#include "backup/ManifestVerify.h"

// The payload of each event: the run's index in the list and its check; an
// index of -1 carries the chains of the folder instead.
struct RunCheckResult {
    int index = -1;
    RunCheck check;
    std::map<wxString, ChainReport> chains; // by company ID
};

class RunChecks {
public:
    // Sends a wxEVT_THREAD event with `eventId` and a RunCheckResult payload
    // to `owner` for the chains first, then for each run; then one with an
    // index of -2: all done.
    // `runs` pairs each manifest with the index the results carry; they are
    // checked from the last to the first.
    RunChecks(wxEvtHandler* owner, int eventId, const wxString& folder, std::vector<std::pair<int, wxString>> runs);
    // Stops after the run being checked and waits for it.
    ~RunChecks();
    RunChecks(const RunChecks&) = delete;
    RunChecks& operator=(const RunChecks&) = delete;

private:
    void Send(RunCheckResult result);

    wxEvtHandler* owner;
    int eventId;
    std::atomic<bool> stop{false};
    std::thread thread;
};
