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
        for (size_t i = 0; i < runs.size() && !stop; ++i) {
            RunCheckResult result;
            result.index = runs[i].first;
            result.check = VerifyRun(runs[i].second);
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
