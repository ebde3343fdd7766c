// A comparison of two backups, or of a backup with the company now, on a
// thread of its own: the window that started it stays responsive, shows
// its progress and can cancel it.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include <wx/event.h>
#include <wx/string.h>

#include "backup/BackupListener.h"
#include "ui/ThreadMessage.h"
#include "compare/Comparison.h"

class QBOnline;

class CompareTask : public BackupListener {
public:
    struct Request {
        wxString olderManifest;
        // Empty: the company now, read through `client`.
        wxString newerManifest;
        QBOnline* client = nullptr;
        // Compare a damaged or incomplete backup all the same.
        bool force = false;
    };

    // When done, a wxEVT_THREAD event with `eventId` goes to `owner`.
    CompareTask(wxEvtHandler* owner, int eventId, const Request& request);
    // Cancels the work and waits for it.
    ~CompareTask() override;
    CompareTask(const CompareTask&) = delete;
    CompareTask& operator=(const CompareTask&) = delete;

    void Start();
    void Cancel() { cancelled = true; }
    wxString Progress();

    // Read once the event has come.
    compare::CompareResult result = compare::CompareResult::Failed;
    compare::Comparison comparison;
    std::string error;
    // A backup was refused as damaged or incomplete: the user may force it.
    bool refusedAsDamaged = false;

    // BackupListener, on the task's thread.
    void SetMessage(wxString text) override;
    bool IsCancelled() override { return cancelled; }
    void QueueWorkerEvent(int) override {}

private:
    void Run();

    wxEvtHandler* owner;
    int eventId;
    Request request;
    std::thread thread;
    std::atomic<bool> cancelled{false};
    ThreadMessage message;
};
