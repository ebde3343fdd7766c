#include "backup/WorkerThread.h"

#include <algorithm>
#include <cmath>

#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "Common/AppPaths.h"
#include "Common/ReturnFreedMemory.h"
#include "QBCommon/CompanyName.h"
#include "QBCommon/QBOnline.h"
#include "backup/BackupListener.h"
#include "backup/BackupQuery.h"
#include "backup/OutputFile.h"
#include "backup/RequestPacer.h"
#include "backup/RunReservation.h"

const char* const kEntityNames[32] = {
    "CompanyInfo",  "Customer",      "Vendor",        "Employee",     "Invoice",         "Purchase",
    "Bill",         "BillPayment",   "CreditMemo",    "Deposit",      "Estimate",        "JournalEntry",
    "Payment",      "PurchaseOrder", "RefundReceipt", "SalesReceipt", "TimeActivity",    "Transfer",
    "VendorCredit", "Account",       "Budget",        "Class",        "CompanyCurrency", "Department",
    "Item",         "PaymentMethod", "TaxAgency",     "TaxCode",      "TaxRate",         "Term",
    "Preferences",  "Attachable"};

namespace {
const int kPageSize = 1000;
const int kFirstPosition = 1;
const int kPagePauseMs = 100;
const int kThrottlePauseMs = 1500;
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
    // Attachment files count as files of the run once they are known.
    const double done = saved + attachmentsSaved;
    int percent = static_cast<int>(std::floor(done * 100.0 / (totalFiles + attachmentsExpected)));
    if (percent >= 100)
        percent = 99;
    if (percent <= 0)
        percent = 1;
    frame->QueueWorkerEvent(percent);
}

bool WorkerThread::ThrottleWait(int saved, std::chrono::steady_clock::duration throttledFor)
{
    if (throttledFor >= std::chrono::seconds(throttleLimitSeconds)) {
        const int minutes = (throttleLimitSeconds + 59) / 60;
        wxLogError("QuickBooks Online has refused the requests as too many for %s; the backup stops here. Please "
                   "try again later.",
                   minutes == 1 ? wxString("a minute") : wxString::Format("%d minutes", minutes));
        return false;
    }
    message = kThrottledText;
    SendProgress(saved);
    RunTimings::Scope pause(timings, RunTimings::Part::Pause);
    wxMilliSleep(kThrottlePauseMs);
    return true;
}

void WorkerThread::PagePause()
{
    RunTimings::Scope pause(timings, RunTimings::Part::Pause);
    wxMilliSleep(kPagePauseMs);
}

void WorkerThread::DoBackups()
{
    const wxFileName response(client->GetResponseFilePath());
    const auto wanted = [this](const wxString& name) {
        return onlyEntities.empty() || std::find(onlyEntities.begin(), onlyEntities.end(), name) != onlyEntities.end();
    };
    int entities = 1;
    for (int entity = 1; entity < 32; ++entity)
        entities += wanted(kEntityNames[entity]) ? 1 : 0;
    totalFiles = ((saveCSV ? 1 : 0) + (saveXML ? 1 : 0) + (saveJSON ? 1 : 0)) * entities;
    message = wxString(kEntityNames[0]) + "...";

    wxFileName output;
    output.AssignDir(outputFolder);
    EnsureFolder(outputFolder); // a failure shows up as a failed copy
    RemoveLeftoversOfKilledRuns(outputFolder);

    companyName = client->GetCompanyName();
    // The name comes from the service: it must not be able to change the path.
    const wxString namePart = SafeFileNamePart(companyName);
    RunReservation reservation;
    reservation.Reserve(outputFolder, namePart, wxDateTime::Now());
    const wxString stamp = reservation.Stamp();
    output.SetName(namePart + "-" + kEntityNames[0] + stamp);
    manifest.Begin(*client, outputFolder, namePart, stamp);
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
    bool ok = true;
    int saved = 0;
    int count = 0;

    // Retries a request while the service throttles, unless a stop is requested.
    auto requestWithRetry = [this](auto request, int savedSoFar) {
        const auto since = std::chrono::steady_clock::now();
        for (;;) {
            timings.Measure(RunTimings::Part::Pause, [this] { RequestPacer::WaitTurn(client->GetRealmID()); });
            const bool result = timings.Measure(RunTimings::Part::Request, request);
            if (client->IsThrottled() && !ThrottleWait(savedSoFar, std::chrono::steady_clock::now() - since))
                return false;
            if (result || !client->IsThrottled() || StopRequested())
                return result;
        }
    };

    if (saveXML && !StopRequested()) {
        wxString received;
        ok = requestWithRetry([&] { return client->GetCompanyInfo(received, true, false); }, 0);
        message = wxString(kEntityNames[0]) + "...";
        SendProgress(0);
        if (ok) {
            if (SameCompanyName(received, companyName, client->GetRealmID())) {
                ok = timings.Measure(RunTimings::Part::LocalWork,
                                     [&] { return CopyResponseToXML(response, output, count); });
                if (ok) {
                    saved = 1;
                    NoteWritten(output, "xml", kEntityNames[0], 0, 1);
                }
            } else {
                ok = false;
                wxLogError("Company Name mismatch in received CompanyInfo file!");
            }
        }
    }
    SendProgress(saved);
    PagePause();

    if ((saveJSON || saveCSV) && ok && !StopRequested()) {
        wxString received;
        ok = requestWithRetry([&] { return client->GetCompanyInfo(received, true, true); }, saved);
        message = wxString(kEntityNames[0]) + "...";
        SendProgress(saved);
        if (ok) {
            if (SameCompanyName(received, companyName, client->GetRealmID())) {
                if (saveJSON) {
                    ok = timings.Measure(RunTimings::Part::LocalWork,
                                         [&] { return CopyResponseToJSON(response, output, count); });
                    if (ok) {
                        ++saved;
                        NoteWritten(output, "json", kEntityNames[0], 0, 1);
                    }
                }
                if (saveCSV) {
                    ok = timings.Measure(RunTimings::Part::LocalWork,
                                         [&] { return CopyResponseToCSV(response, output, count); });
                    if (ok) {
                        ++saved;
                        NoteWritten(output, "csv", kEntityNames[0], 0, 1);
                    }
                }
            } else {
                ok = false;
                wxLogError("Company Name mismatch in received CompanyInfo file!");
            }
        }
    }

    for (int entity = 1; entity < 32 && ok; ++entity) {
        if (StopRequested())
            break;
        const wxString name = kEntityNames[entity];
        if (!wanted(name))
            continue;
        int start = kFirstPosition;
        int page = 1;
        for (;;) {
            count = 0;
            const wxString query = BackupQueryText(name, start, kPageSize);
            output.SetName(wxString::Format("%s-%s%s-%i", namePart, name, stamp, page));
            message = name + "...";
            SendProgress(saved);
            ReturnFreedMemory();
            PagePause();

            if (saveXML && !StopRequested()) {
                ok = requestWithRetry([&] { return client->GetQueryToFile(query, false); }, saved);
                message = name + "...";
                SendProgress(saved);
                if (ok && !StopRequested()) {
                    ok = timings.Measure(RunTimings::Part::LocalWork,
                                         [&] { return CopyResponseToXML(response, output, count); });
                    if (ok) {
                        ++saved;
                        NoteWritten(output, "xml", name, page, count);
                    }
                }
            }
            SendProgress(saved);

            if (saveJSON || saveCSV) {
                if (!ok)
                    break;
                if (!StopRequested()) {
                    ok = requestWithRetry([&] { return client->GetQueryToFile(query, true); }, saved);
                    message = name + "...";
                    SendProgress(saved);
                    if (!ok)
                        break;
                    if (!StopRequested()) {
                        if (saveJSON) {
                            ok = timings.Measure(RunTimings::Part::LocalWork,
                                                 [&] { return CopyResponseToJSON(response, output, count); });
                            if (ok) {
                                ++saved;
                                NoteWritten(output, "json", name, page, count);
                            }
                        }
                        if (saveCSV) {
                            ok = timings.Measure(RunTimings::Part::LocalWork,
                                                 [&] { return CopyResponseToCSV(response, output, count); });
                            if (!ok)
                                break;
                            ++saved;
                            NoteWritten(output, "csv", name, page, count);
                        }
                    }
                }
            }

            if (ok && count >= kPageSize) {
                start += kPageSize;
                ++page;
                ++totalFiles; // a full page means another may follow
            }
            if (!(ok && count >= kPageSize && !StopRequested()))
                break;
        }
    }

    const bool attachmentsRun = ok && saveAttachments && !StopRequested();
    if (attachmentsRun)
        SaveAttachments(AttachmentFolderName(namePart, stamp.Mid(1)), saved);

    message = wxString::Format("Downloaded %i of %i backup files.", saved, totalFiles);
    if (attachmentsRun)
        message += wxString::Format("\nSaved %i of %i attachment files.", attachmentsSaved, attachmentsExpected);
    FinishManifest(ok, saved);
}

void WorkerThread::NoteWritten(const wxFileName& output, const char* extension, const wxString& entity, int page,
                               int count)
{
    RunTimings::Scope work(timings, RunTimings::Part::LocalWork);
    manifest.Written(output, extension, entity, page, count, client->GetResponseFilePath());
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
    manifestPath = timings.Measure(RunTimings::Part::LocalWork, [&] { return manifest.Finish(status, totalFiles); });
    runStatus = status;
    if (frame) {
        frame->SetManifestPath(manifestPath);
        frame->SetRunStatus(status);
    }
}
