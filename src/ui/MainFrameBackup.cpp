#include "ui/MainFrame.h"

// Placeholder bodies of the backup run control.
void MainFrame::OnBackup(wxCommandEvent&) {}
void MainFrame::StartWorker() {}
void MainFrame::SetMessage(wxString text)
{
    wxCriticalSectionLocker lock(messageLock);
    message = text;
}
bool MainFrame::IsCancelled()
{
    wxCriticalSectionLocker lock(cancelLock);
    return cancelRequested;
}
void MainFrame::QueueWorkerEvent(int) {}
wxString MainFrame::ProgressText() { return wxString(); }
void MainFrame::OnWorkerEvent(wxThreadEvent&) {}
void MainFrame::OnProgressTimer(wxTimerEvent&) {}
void MainFrame::OnIdle(wxIdleEvent& event) { event.Skip(); }
void MainFrame::OnMessage(wxCommandEvent&) {}
