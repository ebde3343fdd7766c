// One step of a backup run as the run's one runner sees it: the requests it
// wants sent, and what their answers mean. The runner
// (WorkerThread::RunStep) sends them up to `parallel` at once, paced, waits
// out throttling and sends a throttled request again, ends them on Cancel,
// keeps the progress text and the run's timings; the step copies answers
// into files, notes them in the manifest and asks for more.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <set>

#include <wx/string.h>

#include "backup/PageFetcher.h"

struct StepRequest {
    // Requests are sent in the order of their keys, so that a run of one
    // request at a time sends them in the step's own order; what the parts
    // mean is the step's.
    std::array<int, 4> key{};
    PageFetcher::Job job;
    // What the progress names while it is in flight ("Invoice"; "..." follows).
    wxString label;
    // One request at a time: a pause before it keeps the run within the
    // service's rate.
    bool pauseBefore = false;
    // The step's own mark (a page asked for again, say).
    bool again = false;

    // The runner's: when it was sent, and since when the service throttles it.
    std::chrono::steady_clock::time_point sent;
    bool throttled = false;
    std::chrono::steady_clock::time_point throttledSince;

    bool operator<(const StepRequest& other) const { return key < other.key; }
};

// The requests of a step waiting to be sent and in flight.
class StepQueue {
public:
    void Add(const StepRequest& request) { waiting.insert(request); }
    // Whether a request that `matches` is waiting or in flight.
    bool Pending(const std::function<bool(const StepRequest&)>& matches) const
    {
        for (const StepRequest& request : waiting)
            if (matches(request))
                return true;
        for (const auto& [lane, request] : flying)
            if (matches(request))
                return true;
        return false;
    }

private:
    friend class WorkerThread;
    std::set<StepRequest> waiting;
    std::map<int, StepRequest> flying; // by lane
};

struct RunStep {
    StepQueue queue;
    // The answer of `request` (its files are there until it returns); false
    // when the run cannot go on.
    std::function<bool(StepRequest& request, const PageFetcher::Answer& answer)> take;
    // A request the service did not answer as asked (the lane said why);
    // false, the default, when the run cannot go on.
    std::function<bool(StepRequest& request, const PageFetcher::Answer& answer)> failed;
};
