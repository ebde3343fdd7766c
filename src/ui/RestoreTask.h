// A restore's long steps on a thread of their own, so that the window stays
// responsive, shows their progress and can cancel them: making the plan (the
// backup opened, the company read as it is now, the two compared), and later
// carrying out the plan the user accepted, through its journal.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include <wx/event.h>
#include <wx/string.h>

#include "backup/BackupListener.h"
#include "restore/RestoreJournal.h"
#include "restore/RestorePlan.h"
#include "restore/RestorePlanner.h"
#include "restore/RestoreReport.h"
#include "ui/ThreadMessage.h"

class QBOnline;

class RestoreTask : public BackupListener {
public:
    // Makes the plan for the backup `manifest` written to the company
    // `client` is connected to (options.target is set from it).
    RestoreTask(wxEvtHandler* owner, int eventId, QBOnline& client, const wxString& manifest,
                const restore::PlanOptions& options);
    // Carries out `plan` through `journal`, which holds it.
    RestoreTask(wxEvtHandler* owner, int eventId, QBOnline& client, restore::RestorePlan plan,
                std::unique_ptr<restore::RestoreJournal> journal);
    // Cancels the work and waits for it.
    ~RestoreTask() override;
    RestoreTask(const RestoreTask&) = delete;
    RestoreTask& operator=(const RestoreTask&) = delete;

    // When done, a wxEVT_THREAD event with `eventId` goes to `owner`.
    void Start();
    void Cancel() { cancelled = true; }
    bool Applying() const { return journal != nullptr; }
    wxString Progress();
    // While applying: items done and all of them.
    void Counts(int& done, int& total) const
    {
        done = itemsDone;
        total = itemsTotal;
    }

    // Read once the event has come. Making the plan:
    restore::PlanResult planned = restore::PlanResult::Failed;
    bool planCancelled = false;
    restore::RestorePlan plan;
    std::string error;
    // Carrying it out:
    restore::RestoreReport report;
    std::unique_ptr<restore::RestoreJournal> journal;

    // BackupListener, on the task's thread.
    void SetMessage(wxString text) override;
    bool IsCancelled() override { return cancelled; }
    void QueueWorkerEvent(int) override {}

private:
    void MakePlan();
    void Apply();

    wxEvtHandler* owner;
    int eventId;
    QBOnline& client;
    wxString manifest;
    restore::PlanOptions options;
    std::thread thread;
    std::atomic<bool> cancelled{false};
    std::atomic<int> itemsDone{0};
    std::atomic<int> itemsTotal{0};
    ThreadMessage message;
};
