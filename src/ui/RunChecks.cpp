#include "ui/RunChecks.h"

RunChecks::RunChecks(wxEvtHandler* owner, int eventId, const wxString& folder,
                     std::vector<std::pair<int, wxString>> runs)
    : owner(owner), eventId(eventId)
{
    thread = std::thread([this, folder, runs] {
        RunCheckResult chains;
        for (ChainReport& report : CheckChains(folder, wxString()))
            chains.chains[report.companyID] = std::move(report);
        Send(std::move(chains));
        // Oldest first, as the list comes newest first: an incremental
        // backup's bases are then checked before it and not read twice.
        KnownOutcomes known;
        for (size_t i = runs.size(); i-- > 0 && !stop;) {
            RunCheckResult result;
            result.index = runs[i].first;
            result.check = VerifyRun(runs[i].second);
            // An incremental backup is only as whole as the backups it builds on.
            VerifyBaseChain(result.check, known);
            Send(std::move(result));
        }
        RunCheckResult done;
        done.index = -2;
        Send(std::move(done));
    });
}

RunChecks::~RunChecks()
{
    stop = true;
    if (thread.joinable())
        thread.join();
}

void RunChecks::Send(RunCheckResult result)
{
    if (stop)
        return;
    auto* event = new wxThreadEvent(wxEVT_THREAD, eventId);
    event->SetPayload(result);
    wxQueueEvent(owner, event);
}
