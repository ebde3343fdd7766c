// One report of a backup read on a thread of its own, so that the window
// never waits for a long general ledger: the table is handed to the window
// when it is read.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <wx/event.h>
#include <wx/string.h>

#include "backup/Manifest.h"
#include "reports/ReportTable.h"
#include "reports/RunReports.h"

// The payload of the event, as a shared pointer: a table is not copied.
struct ReportLoadResult {
    int serial = 0;
    bool read = false;
    ReportTable table;
    std::vector<bool> amountColumns; // of `table`
    // Why the report cannot be shown, following the file's name ("is missing");
    // empty when it was read.
    wxString error;
    // Its size or SHA-256 is no longer what the manifest lists.
    bool changed = false;
    // The books checks of the whole run, when they were asked for.
    bool booksChecked = false;
    std::vector<wxString> booksProblems;
};

class ReportLoad {
public:
    // Reads `choice` of the run `run` in `folder` (and, with `withBooks`,
    // checks the run's books), then sends a wxEVT_THREAD event with
    // `eventId` and a std::shared_ptr<ReportLoadResult> payload to `owner`.
    ReportLoad(wxEvtHandler* owner, int eventId, int serial, const wxString& folder, const RunReportChoice& choice,
               const RunManifest& run, bool withBooks);
    // Waits for the reading; nothing is sent after it.
    ~ReportLoad();
    ReportLoad(const ReportLoad&) = delete;
    ReportLoad& operator=(const ReportLoad&) = delete;

    int Serial() const { return serial; }

private:
    wxEvtHandler* owner;
    int eventId;
    int serial;
    std::atomic<bool> stop{false};
    std::thread thread;
};
