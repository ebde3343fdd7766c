#include "ui/RestoreTask.h"

#include "Common/FileBytes.h"
#include "QBCommon/QBOnline.h"
#include "QBCommon/QBWriter.h"
#include "archive/BackupSource.h"
#include "archive/LiveSource.h"
#include "restore/BackupAttachments.h"
#include "restore/RestoreApply.h"

RestoreTask::RestoreTask(wxEvtHandler* owner, int eventId, QBOnline& client, const wxString& manifest,
                         const restore::PlanOptions& options)
    : owner(owner), eventId(eventId), client(client), manifest(manifest), options(options)
{
}

RestoreTask::RestoreTask(wxEvtHandler* owner, int eventId, QBOnline& client, restore::RestorePlan accepted,
                         std::unique_ptr<restore::RestoreJournal> journal)
    : plan(std::move(accepted)), journal(std::move(journal)), owner(owner), eventId(eventId), client(client)
{
}

RestoreTask::~RestoreTask()
{
    cancelled = true;
    if (thread.joinable())
        thread.join();
}

void RestoreTask::Start()
{
    thread = std::thread([this] {
        if (journal)
            Apply();
        else
            MakePlan();
        wxQueueEvent(owner, new wxThreadEvent(wxEVT_THREAD, eventId));
    });
}

void RestoreTask::SetMessage(wxString text)
{
    message.Set(text);
}

wxString RestoreTask::Progress()
{
    return message.Get();
}

void RestoreTask::MakePlan()
{
    SetMessage("Checking " + manifest + "...");
    archive::OpenResult backup = archive::OpenBackup(manifest, wxString(), false);
    if (!backup.source) {
        error = backup.error;
        for (const std::string& problem : backup.problems)
            error += "\n" + problem;
        return;
    }
    SetMessage("Reading the company from QuickBooks Online...");
    archive::LiveSource now;
    const archive::LiveSource::Outcome outcome = now.Read(client, this, {}, error);
    if (outcome == archive::LiveSource::Outcome::Cancelled || cancelled) {
        planCancelled = true;
        return;
    }
    if (outcome == archive::LiveSource::Outcome::Failed)
        return;
    SetMessage("Making the plan...");
    options.target = std::string(client.GetRealmID().utf8_str());
    options.attachmentFile = restore::BackupAttachmentFiles(backup.source->Description().manifestPath);
    planned = restore::BuildPlan(*backup.source, now.Records(), options, plan, error);
    planCancelled = cancelled;
}

void RestoreTask::Apply()
{
    QBWriter writer(client, journal.get(), [this] { return cancelled.load(); });
    client.GetTransfer().SetCancelCheck([this] { return cancelled.load(); });
    restore::ApplyHooks hooks;
    hooks.cancelled = [this] { return cancelled.load(); };
    hooks.readFile = [](const std::string& path, std::string& bytes) {
        return ReadFileBytes(wxString::FromUTF8(path), bytes);
    };
    hooks.progress = [this](size_t done, size_t total, const std::string& what) {
        itemsDone = static_cast<int>(done);
        itemsTotal = static_cast<int>(total);
        if (!what.empty())
            SetMessage(wxString::Format("Restoring %s (%zu of %zu)...", wxString::FromUTF8(what), done + 1, total));
    };
    report = restore::ApplyPlan(plan, *journal, writer, hooks);
    client.GetTransfer().SetCancelCheck(nullptr);
}
