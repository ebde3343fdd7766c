// One backup run off the GUI thread, as a list of steps: the company
// information, then each entity type's count and pages, then the attachment
// files. Every page is copied into the output folder as XML, JSON or CSV.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include <wx/filename.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "archive/RecordValue.h"
#include "backup/EntityTypes.h"
#include "backup/ManifestRecorder.h"
#include "backup/RunTimings.h"
#include "backup/ThrottlePause.h"
#include "reports/ReportRequests.h"

class QBOnline;
class BackupListener;
struct RunStep;

// Replaces what would change an output path (separators, "..", control
// characters, characters Windows forbids) in a name from the service.
wxString SafeFileNamePart(const wxString& name);

class WorkerThread : public wxThread {
public:
    explicit WorkerThread(BackupListener* frame);

    QBOnline* client = nullptr;
    wxString outputFolder;
    bool saveXML = false;
    bool saveCSV = false;
    bool saveJSON = false;
    bool structuredXML = true;
    bool structuredJSON = true;
    // After the records, the files attached to them, into a folder of the
    // run. Callers that offer the choice include them by default.
    bool saveAttachments = false;
    // After the records, the company's reports as of the run's date, in the
    // run's forms. Callers that offer the choice include them by default.
    bool saveReports = false;
    // Only these entity types (as BackupEntities names them) after the company
    // information, which every run reads; empty: all of them. For readers
    // of the company that want part of it, never for a backup.
    std::vector<wxString> onlyEntities;
    // The finished run's files, attachment folder and manifest made read-only.
    bool readOnlyFiles = false;
    // How long one request may stay throttled before the run gives up: the
    // service's limits are per minute, so far longer means it will not let
    // this run through today.
    int throttleLimitSeconds = 600;
    // With several requests in flight, how long every request of the
    // company waits after a throttled answer that names no wait of its own
    // (Retry-After): what the service's documentation asks. One request at a
    // time keeps its short pause.
    int throttleWaitSeconds = DefaultThrottleWaitSeconds();
    // Which entity types the run fetches.
    EntitySet entities = EntitySet::Core;
    // Data requests in flight at once; 1 sends one at a time, with a pause
    // before each page.
    int parallel = 1;
    // Only what changed since the newest complete backup in the output
    // folder, unless that backup is too old for the change feed or ends a
    // chain of `maxChain` incremental runs (then the run is full, and says why).
    bool incremental = false;
    int maxChain = 30;

    bool CopyResponseToXML(wxFileName response, wxFileName output, int& count);
    bool CopyResponseToJSON(wxFileName response, wxFileName output, int& count);
    bool CopyResponseToCSV(wxFileName response, wxFileName output, int& count);

    // The run's body on the calling thread, for programs and tests that wait
    // for the run anyway. Returns the final message.
    wxString RunHere();
    // The finished run's manifest; empty when it wrote none.
    wxString GetManifestPath() const { return manifestPath; }
    // The finished run's status, as its manifest records it: a run that
    // saved every page is still not complete when its attachment list
    // broke off or its manifest could not be written.
    RunStatus GetRunStatus() const { return runStatus; }
    // Where the finished run's time went.
    RunTimings::Figures GetRunTimes() const { return timings.Result(); }
    // The data requests the finished run sent (each attempt), which the
    // service meters.
    int GetDataReads() const { return dataReads; }
    // An incremental run asked for that backed up in full: why; else empty.
    wxString GetFullReason() const { return fullReason; }

protected:
    ExitCode Entry() override;

private:
    void DoBackups();
    // The entity types of this run in their order, CompanyInfo first.
    std::vector<wxString> RunEntities() const;
    // The steps of a run; false when the run cannot go on.
    // The company information into `output`'s name, and the service's time
    // in its answer.
    bool CompanyInfoStep(wxFileName output, int& saved, wxString& serviceNow);
    // The pages of `names` (from the second on; the first is the company
    // information): counted first, or `pageByPage` until a page is not full.
    bool EntitiesStep(const std::vector<wxString>& names, bool pageByPage, const wxString& namePart,
                      const wxString& stamp, int& saved);
    // An incremental run's changes from the change feed, since `since`
    // (seconds since the epoch): the changed records of `names`' feed types
    // and the record of the deleted ones.
    bool ChangesStep(const std::vector<wxString>& names, long long since, const wxString& namePart,
                     const wxString& stamp, int& saved);
    // Of `types` (outside the change feed), those unchanged since `since`
    // (their records are the chain of `basePath`'s) and those still to
    // `fetch` whole; the others' one page is written. Asked in batch requests
    // while `meanwhile` (the change step) runs.
    bool OutsideFeedStep(const std::vector<wxString>& types, long long since, const wxString& basePath,
                         const std::function<bool()>& meanwhile, const wxString& namePart, const wxString& stamp,
                         int& saved, std::vector<wxString>& unchanged, std::vector<wxString>& fetch);
    // Writes `json`, a query response, as page `page` of the files of
    // `entity` named `kind`, in the run's JSON and CSV forms.
    bool WriteJsonPage(const wxString& entity, const wxString& kind, int page, const std::string& json,
                       const wxString& namePart, const wxString& stamp, int& saved);
    // Writes `records` of `entity` as the pages of the changes file.
    bool WriteChangedPages(const std::string& entity, const std::vector<const archive::Value*>& records,
                           const std::string& time, const wxString& since, const wxString& namePart,
                           const wxString& stamp, int& saved);
    void SendProgress(int saved);
    // Holds every request of the company and waits before a throttled
    // request is repeated, as long as ThrottlePause says for an answer whose
    // Retry-After asked for `retryAfterSeconds` (0: none); false, with the
    // reason logged, once it has been throttled for longer than the run
    // allows.
    bool ThrottleWait(int saved, std::chrono::steady_clock::duration throttledFor, long retryAfterSeconds);
    // The pause before each page, which keeps the run within the service's
    // request rate.
    void PagePause();
    // The attachment step: every attachment file into `folderName` beside
    // the other files.
    void SaveAttachments(const wxString& folderName, int saved);
    // Of an incremental run, only the files of Attachables changed since
    // this time.
    wxString attachmentsChangedSince;
    // The report step: every report snapshot in every form of the run.
    // False when a report could not be saved.
    bool ReportsStep(const wxString& namePart, const wxString& stamp);
    bool StopRequested();
    // A copy finished a file: the manifest lists it.
    void NoteWritten(const wxFileName& output, const char* extension, const wxString& entity, int page, int count,
                     const wxString& responsePath);
    // Sends a request on the run's own client until the service lets it
    // through, unless a stop is requested: for the change feed and the
    // reports, which ask one request at a time.
    bool RequestWithRetry(const std::function<bool()>& request, int saved);
    // The run's one runner: sends `step`'s requests until none is left, the
    // step cannot go on or a stop is requested (then false).
    bool RunRequests(RunStep& step, int& saved);
    // Leaves the run's manifest and tells the listener where it is.
    void FinishManifest(bool ok, int saved);

    BackupListener* frame;
    int totalFiles = 1;
    // The files each page is written as.
    int formatsPerPage = 1;
    int dataReads = 0;
    int attachmentsSaved = 0;
    int attachmentsExpected = 0;
    int reportsSaved = 0;
    int reportsExpected = 0;
    // From the company information, for the report requests.
    ReportDates reportDates;
    wxString message;
    wxString fullReason;
    wxString companyName;
    bool detachedRun = true;
    ManifestRecorder manifest;
    wxString manifestPath;
    RunStatus runStatus = RunStatus::Failed;
    RunTimings timings;
    // Data requests of the client before the run.
    int readsAtStart = 0;
};
