#include "backup/WorkerThread.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "Common/AppPaths.h"
#include "Common/FileBytes.h"
#include "Common/ReturnFreedMemory.h"
#include "QBCommon/CompanyName.h"
#include "QBCommon/QBOnline.h"
#include "backup/BackupListener.h"
#include "backup/BackupQuery.h"
#include "backup/BaseChain.h"
#include "backup/ChangeFeed.h"
#include "backup/OutputFile.h"
#include "backup/RequestPacer.h"
#include "backup/RunReservation.h"
#include "backup/RunStep.h"
#include "reports/CompanyDates.h"

namespace {
const int kPagePauseMs = 100;
const char* const kThrottledText = "Throttled by QuickBooks, waiting...";

// The temporary files that killed runs left in the folder and in their
// attachment folders, which verify would report for ever otherwise, and
// their stamps' markers.
void RemoveLeftoversOfKilledRuns(const wxString& folder)
{
    RemoveStaleTemporaryFiles(folder);
    RunReservation::RemoveMarkersOfEndedRuns(folder);
    wxLogNull quiet;
    wxDir dir(folder);
    wxString name;
    // Hidden too: a company's name may begin with a dot.
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, "*-Attachments-*", wxDIR_DIRS | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name))
        RemoveStaleTemporaryFiles(wxFileName(folder, name).GetFullPath());
}
// The service's time in its answer at `path` (a JSON "time" member or the
// XML root's time attribute); empty when it gives none.
wxString AnswerTime(const wxString& path)
{
    std::string text;
    if (!ReadFileBytes(path, text))
        return wxString();
    for (const char* marker : {"\"time\":\"", "time=\""}) {
        const size_t at = text.find(marker);
        if (at == std::string::npos)
            continue;
        const size_t from = at + std::char_traits<char>::length(marker);
        const size_t end = text.find('"', from);
        if (end != std::string::npos && end - from < 40)
            return wxString::FromUTF8(text.substr(from, end - from));
    }
    return wxString();
}

} // namespace

WorkerThread::WorkerThread(BackupListener* frame) : wxThread(wxTHREAD_DETACHED), frame(frame) {}

wxThread::ExitCode WorkerThread::Entry()
{
    timings.Start();
    if (client && client->IsConnected() && (saveXML || saveCSV || saveJSON))
        DoBackups();
    else
        message = "Invalid request?";
    timings.Finish();
    if (frame) {
        frame->SetRunTimes(timings.Result());
        frame->SetMessage(message);
        frame->QueueWorkerEvent(-1);
    }
    return 0;
}

wxString WorkerThread::RunHere()
{
    detachedRun = false;
    Entry();
    return message;
}

bool WorkerThread::StopRequested()
{
    if (frame && frame->IsCancelled())
        return true;
    return detachedRun && TestDestroy();
}

void WorkerThread::SendProgress(int saved)
{
    if (!frame)
        return;
    frame->SetMessage(message);
    // Report and attachment files count as files of the run once they are known.
    const double done = saved + reportsSaved + attachmentsSaved;
    frame->SetFileCount(saved + reportsSaved + attachmentsSaved, totalFiles + reportsExpected + attachmentsExpected);
    int percent = static_cast<int>(std::floor(done * 100.0 / (totalFiles + reportsExpected + attachmentsExpected)));
    if (percent >= 100)
        percent = 99;
    if (percent <= 0)
        percent = 1;
    frame->QueueWorkerEvent(percent);
}

bool WorkerThread::ThrottleWait(int saved, std::chrono::steady_clock::duration throttledFor, long retryAfterSeconds)
{
    if (throttledFor >= std::chrono::seconds(throttleLimitSeconds)) {
        const int minutes = (throttleLimitSeconds + 59) / 60;
        wxLogError("QuickBooks Online has refused the requests as too many for %s; the backup stops here. Please "
                   "try again later.",
                   minutes == 1 ? wxString("a minute") : wxString::Format("%d minutes", minutes));
        return false;
    }
    const auto wait = ThrottlePause(parallel, retryAfterSeconds, throttleWaitSeconds, throttleLimitSeconds);
    const auto until = std::chrono::steady_clock::now() + wait;
    RequestPacer::HoldUntil(client->GetRealmID(), until);
    message = kThrottledText;
    // A long wait says how long, after the usual text.
    if (wait >= std::chrono::seconds(2))
        message += wxString::Format(
            " (%d seconds)", static_cast<int>((wait + std::chrono::milliseconds(999)) / std::chrono::seconds(1)));
    SendProgress(saved);
    RunTimings::Scope pause(timings, RunTimings::Part::Pause);
    // A cancel ends the wait within a tenth of a second.
    for (auto now = std::chrono::steady_clock::now(); now < until && !StopRequested();
         now = std::chrono::steady_clock::now())
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(100)));
    return true;
}

void WorkerThread::PagePause()
{
    RunTimings::Scope pause(timings, RunTimings::Part::Pause);
    wxMilliSleep(kPagePauseMs);
}

std::vector<wxString> WorkerThread::RunEntities() const
{
    std::vector<wxString> names = BackupEntities(entities);
    if (!onlyEntities.empty())
        names.erase(std::remove_if(names.begin() + 1, names.end(),
                                   [this](const wxString& name) {
                                       return std::find(onlyEntities.begin(), onlyEntities.end(), name) ==
                                              onlyEntities.end();
                                   }),
                    names.end());
    return names;
}

void WorkerThread::DoBackups()
{
    const std::vector<wxString> names = RunEntities();
    formatsPerPage = (saveCSV ? 1 : 0) + (saveXML ? 1 : 0) + (saveJSON ? 1 : 0);
    // One page each until the counts say more.
    totalFiles = formatsPerPage * static_cast<int>(names.size());
    readsAtStart = client->GetDataReads();
    message = wxString(kEntityNames[0]) + "...";

    wxFileName output;
    output.AssignDir(outputFolder);
    EnsureFolder(outputFolder); // a failure shows up as a failed copy
    RemoveLeftoversOfKilledRuns(outputFolder);

    companyName = client->GetCompanyName();
    // The name comes from the service: it must not be able to change the path.
    const wxString namePart = SafeFileNamePart(companyName);
    RunReservation reservation;
    const wxDateTime runTime = wxDateTime::Now();
    reportDates.backupDate = runTime;
    reservation.Reserve(outputFolder, namePart, runTime);
    const wxString stamp = reservation.Stamp();
    output.SetName(namePart + "-" + kEntityNames[0] + stamp);
    manifest.Begin(*client, outputFolder, namePart, stamp);
    manifest.SetEntityOrder(names);
    manifest.SetReadOnly(readOnlyFiles);
    if (saveXML)
        manifest.AddFormat(structuredXML ? "xml" : "xml raw");
    if (saveJSON)
        manifest.AddFormat(structuredJSON ? "json" : "json raw");
    if (saveCSV)
        manifest.AddFormat("csv");

    SendProgress(0);
    // A cancel reaches the request in flight, not only the next test point.
    struct CancelWiring {
        EasyCurl& transfer;
        ~CancelWiring() { transfer.SetCancelCheck(nullptr); }
    } wiring{client->GetTransfer()};
    wiring.transfer.SetCancelCheck([this] { return StopRequested(); });

    int saved = 0;
    wxString serviceNow;
    bool ok = CompanyInfoStep(output, saved, serviceNow);
    manifest.SetServiceStarted(serviceNow);
    IncrementalPlan plan;
    if (ok && incremental && !StopRequested()) {
        long long now = 0;
        if (!ParseIsoTime(serviceNow, now))
            now = wxDateTime::Now().GetTicks();
        plan = PlanIncremental(outputFolder, client->GetRealmID(), now, maxChain, names);
        if (!plan.incremental) {
            fullReason = plan.fullReason;
            wxLogMessage("Backing up in full: %s", fullReason);
            manifest.SetFullReason(fullReason);
        }
    }
    if (plan.incremental) {
        // The types the feed does not cover are fetched whole, unless their
        // counts say they have not changed.
        std::vector<wxString> outside;
        for (size_t i = 1; i < names.size(); ++i)
            if (HowChangesAreFetched(names[i]) != ChangeFetch::Feed)
                outside.push_back(names[i]);
        const wxString since = IsoTimeUtc(plan.changedSince);
        const wxString deletedFile = DeletedFileName(namePart, stamp.Mid(1));
        std::vector<wxString> whole{names[0]};
        whole.insert(whole.end(), outside.begin(), outside.end());
        manifest.SetIncremental(plan.base, since, whole, deletedFile);
        totalFiles = formatsPerPage * static_cast<int>(whole.size());
        wxLogMessage("Backing up the changes since %s, on top of %s.", since, plan.base.name);
        std::vector<wxString> unchanged, fetch;
        ok = ok && OutsideFeedStep(
                       outside, plan.changedSince, plan.basePath,
                       [&] { return ChangesStep(names, plan.changedSince, namePart, stamp, saved); }, namePart, stamp,
                       saved, unchanged, fetch);
        if (ok) {
            whole.erase(std::remove_if(whole.begin() + 1, whole.end(),
                                       [&](const wxString& type) {
                                           return std::find(unchanged.begin(), unchanged.end(), type) !=
                                                  unchanged.end();
                                       }),
                        whole.end());
            manifest.SetIncremental(plan.base, since, whole, deletedFile);
            fetch.insert(fetch.begin(), names[0]);
            totalFiles = saved + formatsPerPage * static_cast<int>(fetch.size() - 1);
        }
        ok = ok && EntitiesStep(fetch, true, namePart, stamp, saved);
        attachmentsChangedSince = since;
    } else {
        ok = ok && EntitiesStep(names, false, namePart, stamp, saved);
    }
    // Reports are taken in full on every run. One that could not be saved
    // leaves the run incomplete; the attachments still follow.
    if (ok && saveReports && !StopRequested())
        ReportsStep(namePart, stamp.Mid(1));
    const bool attachmentsRun = ok && saveAttachments && !StopRequested();
    if (attachmentsRun)
        SaveAttachments(AttachmentFolderName(namePart, stamp.Mid(1)), saved);

    dataReads = client->GetDataReads() - readsAtStart;
    message = wxString::Format("Downloaded %i of %i backup files.", saved, totalFiles);
    if (reportsExpected > 0)
        message += wxString::Format("\nSaved %i of %i report files.", reportsSaved, reportsExpected);
    if (attachmentsRun)
        message += wxString::Format("\nSaved %i of %i attachment files.", attachmentsSaved, attachmentsExpected);
    FinishManifest(ok, saved);
}

bool WorkerThread::RequestWithRetry(const std::function<bool()>& request, int saved)
{
    const auto since = std::chrono::steady_clock::now();
    for (;;) {
        timings.Measure(RunTimings::Part::Pause, [this] { RequestPacer::WaitTurn(client->GetRealmID()); });
        const bool result = timings.Measure(RunTimings::Part::Request, request);
        if (client->IsThrottled() && !ThrottleWait(saved, std::chrono::steady_clock::now() - since,
                                                   client->GetTransfer().GetRetryAfterSeconds()))
            return false;
        if (result || !client->IsThrottled() || StopRequested())
            return result;
    }
}

bool WorkerThread::CompanyInfoStep(wxFileName output, int& saved, wxString& serviceNow)
{
    // One request per kind of answer: XML for the XML file, JSON for the
    // JSON and CSV files.
    RunStep step;
    for (const bool json : {false, true}) {
        if (json ? !(saveJSON || saveCSV) : !saveXML)
            continue;
        StepRequest request;
        request.key = {0, json ? 1 : 0, 0, 0};
        request.job.kind = PageFetcher::Job::Kind::CompanyInfo;
        request.job.json = json;
        request.label = kEntityNames[0];
        request.pauseBefore = json;
        step.queue.Add(request);
    }
    step.take = [&](StepRequest& request, const PageFetcher::Answer& answer) {
        if (!SameCompanyName(answer.received, companyName, client->GetRealmID())) {
            wxLogError("Company Name mismatch in received CompanyInfo file!");
            return false;
        }
        ReadCompanyDates(answer.responsePath, reportDates);
        // The service's time in its last answer.
        const wxString time = AnswerTime(answer.responsePath);
        if (!time.empty() && (serviceNow.empty() || request.job.json))
            serviceNow = time;
        const wxFileName response(answer.responsePath);
        const auto copy = [&](const char* extension, bool (WorkerThread::*copier)(wxFileName, wxFileName, int&)) {
            int count = 0;
            if (!timings.Measure(RunTimings::Part::LocalWork, [&] { return (this->*copier)(response, output, count); }))
                return false;
            ++saved;
            NoteWritten(output, extension, kEntityNames[0], 0, 1, answer.responsePath);
            return true;
        };
        if (!request.job.json)
            return copy("xml", &WorkerThread::CopyResponseToXML);
        return (!saveJSON || copy("json", &WorkerThread::CopyResponseToJSON)) &&
               (!saveCSV || copy("csv", &WorkerThread::CopyResponseToCSV));
    };
    const bool ok = RunRequests(step, saved);
    // One request at a time pauses after the XML answer whatever follows it.
    if (ok && parallel <= 1 && !(saveJSON || saveCSV))
        PagePause();
    return ok;
}

void WorkerThread::NoteWritten(const wxFileName& output, const char* extension, const wxString& entity, int page,
                               int count, const wxString& responsePath)
{
    RunTimings::Scope work(timings, RunTimings::Part::LocalWork);
    manifest.Written(output, extension, entity, page, count, responsePath);
}

void WorkerThread::FinishManifest(bool ok, int saved)
{
    RunStatus status = RunStatus::Complete;
    if (StopRequested())
        status = RunStatus::Cancelled;
    else if (!ok)
        status = RunStatus::Failed;
    else if (saved != totalFiles)
        status = RunStatus::Incomplete;
    manifest.SetDataReads(dataReads);
    manifestPath = timings.Measure(RunTimings::Part::LocalWork, [&] { return manifest.Finish(status, totalFiles); });
    runStatus = status;
    if (frame) {
        frame->SetManifestPath(manifestPath);
        frame->SetRunStatus(status);
    }
}
