// The main window's side of a backup run: the worker, the application-modal
// progress dialog, the events between the two threads and the final message.
#include "ui/MainFrame.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/log.h>
#include <wx/stattext.h>

#include "backup/WorkerThread.h"
#include "ui/BackupResultBox.h"
#include "ui/BusyCursor.h"
#include "ui/ProgramMessageBox.h"
#include "ui/RemainingTime.h"
#include "ui/Resources.h"

namespace {
const int kProgressRefreshMs = 500;
// Cancel button, application-modal, elapsed, estimated and remaining time.
const int kProgressStyle =
    wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME;
const char* const kCancellingText = "Cancelling, please wait...";
// A longer output folder is shortened in its middle in the progress box.
const size_t kProgressPathChars = 60;

wxString ShortenedMiddle(const wxString& text, size_t most)
{
    if (text.length() <= most)
        return text;
    const size_t tail = most / 2;
    return text.Left(most - tail - 1) + wxString::FromUTF8("\xE2\x80\xA6") + text.Right(tail);
}

// Requests of many entity types at once, as a run that waits on them has,
// make a line longer than the box, which would cut it off with the file count
// after it: the list names the first few, then how many more.
const size_t kProgressLineChars = 50;

wxString ShortenedList(const wxString& text, size_t most)
{
    if (text.length() <= most || !text.EndsWith("..."))
        return text;
    const wxArrayString names = wxSplit(text.Left(text.length() - 3), ',', '\0');
    wxString shown = names[0];
    size_t named = 1;
    while (named < names.size() && shown.length() + names[named].length() + 1 <= most)
        shown += "," + names[named++];
    if (named == names.size())
        return text;
    return shown + wxString::Format(" and %zu more...", names.size() - named);
}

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

    {
        wxCriticalSectionLocker lock(messageLock);
        filesSaved = filesExpected = 0;
    }
    // As many lines as the messages that follow, so that none is cut off.
    progressDialog = new wxProgressDialog(
        "Backup Progress", "Downloading files.\nPlease wait or press [Cancel]\n" + ProgressHeading() + "\n\n", 100,
        this, kProgressStyle);
    progressDialog->SetIcon(ProgramIcon());
    progressDialog->Bind(wxEVT_BUTTON, &MainFrame::OnProgressCancel, this, wxID_CANCEL);
    // Its close box would cancel at once: it asks first, as the window's does.
    progressDialog->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { AskStopAndQuit(); });
    BlockInput(true);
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

void MainFrame::SetFileCount(int saved, int expected)
{
    wxCriticalSectionLocker lock(messageLock);
    filesSaved = saved;
    filesExpected = expected;
}

wxString MainFrame::ProgressText()
{
    int saved, expected;
    {
        wxCriticalSectionLocker lock(messageLock);
        saved = filesSaved;
        expected = filesExpected;
    }
    wxString current = ShortenedList(WorkerMessage(), kProgressLineChars);
    // The file being fetched is the one after those saved.
    if (expected > 0 && !current.empty())
        current += wxString::Format("   file %d of %d", std::min(saved + 1, expected), expected);
    // What is backed up and where to, so that a long run says what it is.
    return "Downloading, please wait or press [Cancel]\n" + ProgressHeading() + "\n\n" + current;
}

wxString MainFrame::ProgressHeading() const
{
    // A static text would take an "&" of either for a mnemonic.
    return "Company: " + wxControl::EscapeMnemonics(companyName) +
           "\nInto: " + wxControl::EscapeMnemonics(ShortenedMiddle(outputFolder, kProgressPathChars));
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

// The box's remaining time, kept ahead of 0:00:00 while the run is not done.
// Its time labels are the texts that follow their captions among its children.
static void KeepRemainingTimeAhead(wxProgressDialog* dialog, int value)
{
    const wxString remainingLabel = _("Remaining time:");
    const wxString elapsedLabel = _("Elapsed time:");
    wxStaticText* remaining = nullptr;
    wxStaticText* elapsed = nullptr;
    wxStaticText** next = nullptr;
    for (wxWindow* child : dialog->GetChildren()) {
        auto* text = wxDynamicCast(child, wxStaticText);
        if (!text)
            continue;
        if (next) {
            *next = text;
            next = nullptr;
        } else if (text->GetLabel() == remainingLabel) {
            next = &remaining;
        } else if (text->GetLabel() == elapsedLabel) {
            next = &elapsed;
        }
    }
    if (!remaining || !elapsed)
        return;
    const wxString shown = RemainingTimeShown(remaining->GetLabel(), elapsed->GetLabel(), value, dialog->GetRange());
    if (shown != remaining->GetLabel())
        remaining->SetLabel(shown);
}

bool MainFrame::AskStopAndQuit()
{
    if (quitAfterRun)
        return true;
    ProgramMessageBox ask(progressDialog ? static_cast<wxWindow*>(progressDialog) : this,
                          "A backup is running. Stop it and quit?", applicationName,
                          wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    ask.SetYesNoLabels("&Stop and Quit", "&Go On");
    if (ask.ShowModal() != wxID_YES)
        return false;
    quitAfterRun = true;
    // The run may have ended while the question was open.
    if (!progressDialog) {
        CallAfter([this] { Close(true); });
        return true;
    }
    ShowCancelling(progressDialog, WorkerMessage());
    if (wxWindow* cancel = progressDialog->FindWindow(wxID_CANCEL))
        cancel->Disable();
    wxCriticalSectionLocker lock(cancelLock);
    cancelRequested = true;
    return true;
}

void MainFrame::OnClose(wxCloseEvent& event)
{
    // A running backup is stopped first; the window closes once it has.
    if (progressDialog && event.CanVeto()) {
        event.Veto();
        AskStopAndQuit();
        return;
    }
    event.Skip();
}

void MainFrame::BlockInput(bool block)
{
    // The progress box disables every other window, and GTK then drops the
    // window's close box without a word. The window itself stays enabled, so
    // that its close box can ask; its contents and menus take no input.
    if (block)
        Enable();
    for (wxWindow* child : GetChildren())
        if (wxDynamicCast(child, wxPanel))
            child->Enable(!block);
    if (wxMenuBar* bar = GetMenuBar())
        for (size_t m = 0; m < bar->GetMenuCount(); ++m)
            bar->EnableTop(m, !block);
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
    KeepRemainingTimeAhead(dialog, value);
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
            BlockInput(false);
            wxLog::Resume();
            wxWakeUpIdle();
        }
        if (quitAfterRun) {
            // The user chose to quit: the run's result is not shown.
            SetMessage(wxString());
            wxLog::FlushActive();
            Close(true);
            return;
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
