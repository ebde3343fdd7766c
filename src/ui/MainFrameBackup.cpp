// The main window's side of a backup run: the worker, the application-modal
// progress dialog, the events between the two threads and the final message.
#include "ui/MainFrame.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/stattext.h>

#include "backup/WorkerThread.h"
#include "ui/BackupResultBox.h"
#include "ui/BusyCursor.h"
#include "ui/Resources.h"

namespace {
const int kProgressRefreshMs = 500;
// Cancel button, application-modal, elapsed, estimated and remaining time.
const int kProgressStyle =
    wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME;
const char* const kCancellingText = "Cancelling, please wait...";

// Once cancelled, the toolkit's box keeps its last message, which still asks
// for the Cancel that is now disabled, until the worker has stopped (a
// request in progress may take a while). Its message label is the one child
// text showing GetMessage().
void ShowCancelling(wxProgressDialog* dialog, const wxString& current)
{
    const wxString shown = dialog->GetMessage();
    for (wxWindow* child : dialog->GetChildren()) {
        auto* text = wxDynamicCast(child, wxStaticText);
        if (text && text->GetLabel() == shown) {
            text->SetLabel(wxString(kCancellingText) + "\n" + current);
            return;
        }
    }
}
} // namespace

void MainFrame::OnBackup(wxCommandEvent&)
{
    ClearStatus();
    TransferDataFromWindow();
    if (connected && (saveCSV || saveXML || saveJSON)) {
        wxString busy;
        if (!profileLock.Acquire(applicationName, busy)) {
            wxLogError("%s", busy);
            wxLog::FlushActive();
            Refresh();
            return;
        }
        wxLogStatus(this, "Saving Backup Files...");
        BeginAppBusyCursor();
        StartWorker();
    }
    Refresh();
}

void MainFrame::StartWorker()
{
    WorkerThread* worker = new WorkerThread(this);
    if (worker->Create() != wxTHREAD_NO_ERROR) {
        wxLogError("Can't create thread!");
        delete worker;
        EndAppBusyCursor();
        profileLock.Release();
        return;
    }

    progressDialog = new wxProgressDialog("Backup Progress", "Downloading files.\nPlease wait or press [Cancel]\n\n",
                                          100, this, kProgressStyle);
    progressDialog->SetIcon(ProgramIcon());
    progressDialog->Bind(wxEVT_BUTTON, &MainFrame::OnProgressCancel, this, wxID_CANCEL);
    progressDialog->Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnProgressCancel, this);
    // The run's entries wait until it ends: a box of them would run an event
    // loop of its own, in which the progress box could end and be deleted.
    wxLog::Suspend();
    {
        wxCriticalSectionLocker lock(cancelLock);
        cancelRequested = false;
    }

    worker->client = &client;
    worker->outputFolder = outputFolder;
    worker->saveXML = saveXML;
    worker->saveCSV = saveCSV;
    worker->saveJSON = saveJSON;
    worker->structuredXML = structuredXML;
    worker->structuredJSON = structuredJSON;
    worker->saveAttachments = saveAttachments;
    worker->saveReports = saveReports;
    worker->entities = coreEntitiesOnly ? EntitySet::Core : EntitySet::All;
    // As many requests at once as the service allows.
    worker->parallel = 10;
    worker->readOnlyFiles = readOnlyBackups;
    worker->incremental = incrementalBackups;
    worker->maxChain = maxChain;
    worker->Run();
}

void MainFrame::SetMessage(wxString text)
{
    wxCriticalSectionLocker lock(messageLock);
    message = text;
}

void MainFrame::SetManifestPath(const wxString& path)
{
    wxCriticalSectionLocker lock(messageLock);
    manifestPath = path;
}

void MainFrame::SetRunStatus(RunStatus status)
{
    wxCriticalSectionLocker lock(messageLock);
    runStatus = status;
}

void MainFrame::SetRunTimes(const RunTimings::Figures& figures)
{
    // For whoever looks into a slow run; the user is shown the result only.
    wxLogDebug("%s", DescribeRunTimes(figures));
}

bool MainFrame::IsCancelled()
{
    wxCriticalSectionLocker lock(cancelLock);
    return cancelRequested;
}

void MainFrame::QueueWorkerEvent(int value)
{
    wxThreadEvent* event = new wxThreadEvent(wxEVT_THREAD, MainFrameIds::Get().workerEvent);
    event->SetInt(value);
    wxQueueEvent(this, event);
}

wxString MainFrame::WorkerMessage()
{
    wxCriticalSectionLocker lock(messageLock);
    return message;
}

wxString MainFrame::ProgressText()
{
    return "Downloading, please wait or press [Cancel]\n" + WorkerMessage();
}

void MainFrame::OnProgressCancel(wxEvent& event)
{
    // The box then handles the cancel as usual; the worker hears of it at
    // once, and the box says that it is stopping.
    event.Skip();
    wxWindow* cancel = progressDialog ? progressDialog->FindWindow(wxID_CANCEL) : nullptr;
    if (!cancel || !cancel->IsEnabled())
        return;
    ShowCancelling(progressDialog, WorkerMessage());
    wxCriticalSectionLocker lock(cancelLock);
    cancelRequested = true;
}

// Updates the dialog under the progress lock; a reported Cancel reaches the
// worker through the cancel flag (progressLock, then cancelLock: the only
// nesting of the three locks).
static void UpdateProgress(wxProgressDialog* dialog, int value, const wxString& text, wxCriticalSection& cancelLock,
                           bool& cancelRequested)
{
    if (!dialog->Update(value, text)) {
        wxCriticalSectionLocker lock(cancelLock);
        cancelRequested = true;
    }
}

void MainFrame::OnWorkerEvent(wxThreadEvent& event)
{
    const int value = event.GetInt();
    if (value == -1) {
        progressTimer.Stop();
        ClearStatus();
        EndAppBusyCursor();
        profileLock.Release();
        if (progressDialog) {
            // Deleted now, not at idle time: the box of the run's entries
            // comes next, and the progress box must not end inside its loop.
            delete progressDialog;
            progressDialog = nullptr;
            wxLog::Resume();
            wxWakeUpIdle();
        }
        wxLog::FlushActive();
        return;
    }
    if (!progressDialog)
        return;
    const wxString text = ProgressText();
    {
        wxCriticalSectionLocker lock(progressLock);
        lastPercent = value;
        UpdateProgress(progressDialog, value, text, cancelLock, cancelRequested);
    }
    progressTimer.StartOnce(kProgressRefreshMs);
}

void MainFrame::OnProgressTimer(wxTimerEvent&)
{
    if (!progressDialog)
        return;
    const wxString text = ProgressText();
    progressTimer.StartOnce(kProgressRefreshMs);
    wxCriticalSectionLocker lock(progressLock);
    UpdateProgress(progressDialog, lastPercent, text, cancelLock, cancelRequested);
}

// A box is open in its own loop, such as the run's log entries: the result
// waits for it to close instead of opening over it.
static bool ModalBoxOpen()
{
    for (wxWindow* window : wxTopLevelWindows) {
        const auto* box = wxDynamicCast(window, wxDialog);
        if (box && box->IsModal())
            return true;
    }
    return false;
}

void MainFrame::OnIdle(wxIdleEvent& event)
{
    if (!progressDialog) {
        wxLog::FlushActive();
        if (!WorkerMessage().empty() && !ModalBoxOpen())
            wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, MainFrameIds::Get().showMessage));
    }
    event.Skip();
}

void MainFrame::OnMessage(wxCommandEvent&)
{
    ClearStatus();
    if (progressDialog || ModalBoxOpen())
        return;
    wxString text;
    wxString manifest;
    RunStatus status;
    {
        wxCriticalSectionLocker lock(messageLock);
        text = message;
        message.clear();
        manifest = manifestPath;
        manifestPath.clear();
        status = runStatus;
        runStatus = RunStatus::Complete;
    }
    if (!text.empty()) {
        // The run's error entries come first, then its result.
        wxLog::FlushActive();
        ShowBackupResult(this, applicationName + " Information", text, outputFolder,
                         IsCancelled() ? RunStatus::Cancelled : status, wxFileName(manifest).GetFullName());
        // The progress box disabled the window, which dropped the keyboard
        // focus: it goes back to BACKUP NOW, where a keyboard user left it.
        FocusButton(wxID_OK);
    }
}
