#include "ui/CompareTask.h"

#include "archive/BackupSource.h"
#include "archive/LiveSource.h"

CompareTask::CompareTask(wxEvtHandler* owner, int eventId, const Request& request)
    : owner(owner), eventId(eventId), request(request)
{
}

CompareTask::~CompareTask()
{
    cancelled = true;
    if (thread.joinable())
        thread.join();
}

void CompareTask::Start()
{
    thread = std::thread([this] { Run(); });
}

void CompareTask::SetMessage(wxString text)
{
    message.Set(text);
}

wxString CompareTask::Progress()
{
    return message.Get();
}

void CompareTask::Run()
{
    const auto open = [this](const wxString& manifest) {
        SetMessage("Checking " + manifest + "...");
        archive::OpenResult opened = archive::OpenBackup(manifest, wxString(), request.force);
        if (!opened.source) {
            error = opened.error;
            for (const std::string& problem : opened.problems)
                error += "\n" + problem;
            refusedAsDamaged =
                opened.failure == archive::OpenFailure::Damaged || opened.failure == archive::OpenFailure::Incomplete;
        }
        return opened;
    };

    archive::OpenResult older = open(request.olderManifest);
    archive::OpenResult newer;
    archive::LiveSource live;
    archive::RecordSource* newerSource = nullptr;
    if (older.source && !request.newerManifest.empty()) {
        newer = open(request.newerManifest);
        newerSource = newer.source.get();
    } else if (older.source && request.client) {
        SetMessage("Reading the company from QuickBooks Online...");
        const archive::LiveSource::Outcome outcome = live.Read(*request.client, this, {}, error);
        if (outcome == archive::LiveSource::Outcome::Read)
            newerSource = &live.Records();
        else if (outcome == archive::LiveSource::Outcome::Cancelled)
            result = compare::CompareResult::Cancelled;
    }
    if (older.source && newerSource && !cancelled) {
        compare::CompareOptions options;
        options.progress = [this](const std::string& entity, int index, int count) {
            SetMessage(
                wxString::Format("Comparing %s (%d of %d)...", wxString::FromUTF8(entity.c_str()), index + 1, count));
            return !cancelled.load();
        };
        result = compare::Compare(*older.source, *newerSource, options, comparison, error);
    } else if (cancelled) {
        result = compare::CompareResult::Cancelled;
    }
    wxQueueEvent(owner, new wxThreadEvent(wxEVT_THREAD, eventId));
}
