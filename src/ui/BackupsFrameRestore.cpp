// Restore... in the Backups window: what to restore is chosen, the plan made
// on a thread and shown, and only once the user has accepted it is anything
// written, on a thread with progress and Cancel, through a journal beside
// the backup that lets a stopped restore be finished later.
#include <algorithm>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include "QBCommon/QBOnline.h"
#include "restore/RestoreJournal.h"
#include "ui/BackupsFrame.h"
#include "ui/BusyCursor.h"
#include "ui/ErrorAdvice.h"
#include "ui/MainFrame.h"
#include "ui/Resources.h"
#include "ui/RestoreDialog.h"
#include "ui/RestorePlanDialog.h"
#include "ui/RestoreReportFrame.h"
#include "ui/RestoreTask.h"
#include "ui/StoredCompanyChoice.h"

namespace {

const int kRestoreRefreshMs = 200;
const char* const kTitle = "Restore";

wxString U(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

// The plan's records that still need writing by the journal's account.
int LeftToWrite(const restore::RestorePlan& plan, const restore::RestoreJournal& journal)
{
    int left = 0;
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const restore::Action action = plan.items[i].action;
        if (action == restore::Action::None || action == restore::Action::Impossible)
            continue;
        const restore::ItemState::Step step = journal.State(i).step;
        left += step == restore::ItemState::Step::Planned || step == restore::ItemState::Step::Sent ||
                        step == restore::ItemState::Step::Unanswered
                    ? 1
                    : 0;
    }
    return left;
}

// The stored company whose company ID is `realm`, or empty.
wxString StoredNameOf(QBLockFile& file, const wxString& realm)
{
    for (const wxString& name : file.GetNames())
        if (file.StoredCompanyId(name) == realm)
            return name;
    return wxString();
}

} // namespace

void BackupsFrame::OnRestore(wxCommandEvent&)
{
    const std::vector<int> rows = Selected();
    if (rows.size() != 1 || restoreTask)
        return;
    const RunListing& run = runs[static_cast<size_t>(rows[0])];
    if (!run.error.empty()) {
        wxMessageBox(WithAdvice("This backup cannot be restored: its manifest " + run.error), kTitle,
                     wxOK | wxICON_ERROR, this);
        return;
    }
    if (!main || !main->IsConnected()) {
        wxMessageBox("Connect to the company first (CONNECT TO QUICKBOOKS in the main window), then restore again.",
                     kTitle, wxOK | wxICON_INFORMATION, this);
        return;
    }
    restoreManifest = run.manifestPath;
    restoreBackupName = run.manifest.companyName;
    bool cancelled = false;
    if (OfferResume(run, cancelled) || cancelled)
        return;

    std::vector<std::string> entities;
    std::vector<RestoreDialog::Record> records;
    std::string error;
    BeginAppBusyCursor();
    const bool read = RestoreDialog::ReadBackup(run.manifestPath, entities, records, error);
    EndAppBusyCursor();
    if (!read) {
        wxMessageBox(WithAdvice("The backup cannot be read:\n" + U(error)), kTitle, wxOK | wxICON_ERROR, this);
        return;
    }
    QBLockFile& file = main->GetLockFile();
    wxArrayString others;
    for (const wxString& name : file.GetNames())
        if (file.StoredCompanyId(name) != run.manifest.companyID)
            others.Add(name);
    const bool sameConnected = main->GetClient().GetRealmID() == run.manifest.companyID;
    if (!sameConnected && others.empty()) {
        wxMessageBox(WithAdvice("This backup is of another company (ID " + run.manifest.companyID +
                                ") than the connected one (ID " + main->GetClient().GetRealmID() +
                                "), and no other company is stored to restore into."),
                     kTitle, wxOK | wxICON_WARNING, this);
        return;
    }
    const wxString heading = "From the backup of " + run.manifest.companyName + " (ID " + run.manifest.companyID +
                             ") taken " + list->GetItemText(rows[0], 1) + ".";
    RestoreDialog dialog(this, wxControl::EscapeMnemonics(heading),
                         sameConnected ? wxControl::EscapeMnemonics(main->GetClient().GetCompanyName())
                                       : wxString("connect to it in the main window first"),
                         sameConnected, std::move(entities), std::move(records), others);
    if (dialog.ShowModal() != wxID_OK)
        return;
    restoreClient = RestoreTarget(run, dialog.OtherCompany(), wxString());
    if (restoreClient)
        StartPlan(dialog.Options());
}

bool BackupsFrame::OfferResume(const RunListing& run, bool& cancelled)
{
    const wxFileName manifest(run.manifestPath);
    wxArrayString journals;
    wxDir::GetAllFiles(manifest.GetPath(), &journals, manifest.GetName() + "-restore-*.journal", wxDIR_FILES);
    journals.Sort(true); // the newest first: the stamp sorts by time
    for (const wxString& path : journals) {
        auto journal = std::make_unique<restore::RestoreJournal>();
        restore::RestorePlan plan;
        std::string error;
        if (journal->Open(path, plan, error) != restore::RestoreJournal::OpenResult::Opened)
            continue; // not one this program can go on with
        const int left = LeftToWrite(plan, *journal);
        if (left == 0)
            continue;
        QBLockFile& file = main->GetLockFile();
        const wxString realm = U(plan.target);
        const wxString name = StoredNameOf(file, realm);
        const int answer = wxMessageBox(
            wxString::Format("A restore from this backup into %s (ID %s) stopped before the end: %d of its records "
                             "are still to be written.\nIts journal: %s\n\nResume it now? Only what is left is "
                             "written, nothing twice.\nNo starts a new restore instead.",
                             name.empty() ? realm : name, realm, left, path),
            kTitle, wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
        if (answer == wxCANCEL) {
            cancelled = true;
            return false;
        }
        if (answer != wxYES)
            return false;
        const bool same = main->GetClient().GetRealmID() == realm;
        if (!same && name.empty()) {
            wxMessageBox("The company ID " + realm + " is not in the credential file: authorise it first.", kTitle,
                         wxOK | wxICON_ERROR, this);
            cancelled = true;
            return false;
        }
        restoreClient = RestoreTarget(run, same ? wxString() : name, realm);
        if (!restoreClient) {
            cancelled = true;
            return false;
        }
        StartApply(std::move(plan), std::move(journal));
        return true;
    }
    return false;
}

QBOnline* BackupsFrame::RestoreTarget(const RunListing& run, const wxString& other, const wxString& realm)
{
    otherClient.reset();
    otherChoice.reset();
    if (other.empty()) {
        const wxString wanted = realm.empty() ? run.manifest.companyID : realm;
        if (main->GetClient().GetRealmID() != wanted) {
            wxMessageBox("The connected company (ID " + main->GetClient().GetRealmID() +
                             ") is not the one to restore " + "into (ID " + wanted +
                             "): connect to it in the main window first.",
                         kTitle, wxOK | wxICON_WARNING, this);
            return nullptr;
        }
        return &main->GetClient();
    }
    otherChoice = std::make_unique<StoredCompanyChoice>(other);
    otherClient = std::make_unique<QBOnline>();
    if (!main->ConnectStoredCompany(*otherClient, *otherChoice)) {
        wxLog::FlushActive();
        otherClient.reset();
        return nullptr;
    }
    if (!realm.empty() && otherClient->GetRealmID() != realm) {
        wxMessageBox(
            WithAdvice("\"" + other + "\" is company ID " + otherClient->GetRealmID() + ", not " + realm + "."), kTitle,
            wxOK | wxICON_ERROR, this);
        otherClient.reset();
        return nullptr;
    }
    return otherClient.get();
}

void BackupsFrame::StartRestoreProgress(const wxString& title)
{
    restoreProgress = new wxProgressDialog(title, "Please wait or press [Cancel]\n\n", 100, this,
                                           wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME);
    restoreProgress->SetIcon(ProgramIcon());
    restoreTask->Start();
    restoreTimer.Start(kRestoreRefreshMs);
}

void BackupsFrame::StartPlan(const restore::PlanOptions& options)
{
    restoreOptions = options;
    restoreTask = std::make_unique<RestoreTask>(this, wxID_HIGHEST + 3, *restoreClient, restoreManifest, options);
    StartRestoreProgress("Making the Restore Plan");
}

void BackupsFrame::StartApply(restore::RestorePlan plan, std::unique_ptr<restore::RestoreJournal> journal)
{
    restoreTask =
        std::make_unique<RestoreTask>(this, wxID_HIGHEST + 4, *restoreClient, std::move(plan), std::move(journal));
    StartRestoreProgress("Restoring");
}

void BackupsFrame::OnRestoreTimer(wxTimerEvent&)
{
    if (!restoreProgress || !restoreTask)
        return;
    const wxString text = "Please wait or press [Cancel]\n" + restoreTask->Progress();
    bool goOn = true;
    if (restoreTask->Applying()) {
        int done = 0, total = 0;
        restoreTask->Counts(done, total);
        goOn = restoreProgress->Update(total > 0 ? std::min(99, done * 100 / total) : 0, text);
    } else {
        goOn = restoreProgress->Pulse(text);
    }
    if (!goOn)
        restoreTask->Cancel();
}

std::unique_ptr<RestoreTask> BackupsFrame::EndRestoreStep()
{
    restoreTimer.Stop();
    delete restoreProgress;
    restoreProgress = nullptr;
    return std::move(restoreTask);
}

void BackupsFrame::OnPlanned(wxThreadEvent&)
{
    std::unique_ptr<RestoreTask> task = EndRestoreStep();
    if (!task || !restoreClient)
        return;
    if (task->planCancelled) {
        SetStatusText("The restore was cancelled: nothing was written.");
        return;
    }
    const wxString error = U(task->error);
    if (task->planned == restore::PlanResult::Refused) {
        const int answer = wxMessageBox(error + ".\n\nRestore into it all the same? What is created there can only be "
                                                "taken out again by hand.",
                                        kTitle, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, this);
        if (answer == wxYES) {
            restore::PlanOptions options = restoreOptions;
            options.force = true;
            StartPlan(options);
        }
        return;
    }
    if (task->planned == restore::PlanResult::Failed) {
        wxMessageBox(WithAdvice("The restore plan could not be made:\n" + error), kTitle, wxOK | wxICON_ERROR, this);
        return;
    }
    const wxString company = restoreClient->GetCompanyName();
    RestorePlanDialog shown(this, task->plan, company, restoreBackupName);
    if (shown.ShowModal() != wxID_OK) {
        SetStatusText("The restore was cancelled at its plan: nothing was written.");
        return;
    }
    auto journal = std::make_unique<restore::RestoreJournal>();
    const wxString path =
        restore::RestoreJournal::PathFor(restoreManifest, wxDateTime::Now().Format("%Y-%m-%d-%H%M%S"));
    std::string why;
    if (!journal->Create(path, task->plan, why)) {
        wxMessageBox(WithAdvice("Nothing was restored: the restore journal cannot be written.\n" + U(why)), kTitle,
                     wxOK | wxICON_ERROR, this);
        return;
    }
    StartApply(std::move(task->plan), std::move(journal));
}

void BackupsFrame::OnApplied(wxThreadEvent&)
{
    std::unique_ptr<RestoreTask> task = EndRestoreStep();
    if (!task || !restoreClient)
        return;
    const wxString company = restoreClient->GetCompanyName();
    SetStatusText(task->report.Complete() ? "The restore is done." : "The restore did not do everything planned.");
    auto* view = new RestoreReportFrame(this, task->report, company, task->journal->Path());
    view->Show();
    restoreClient = nullptr;
    otherClient.reset();
    otherChoice.reset();
}
