// The run's one runner: every step's requests go out here, up to `parallel`
// at once, paced, throttling waited out, Cancel and the progress honoured.
#include <set>

#include "QBCommon/QBOnline.h"
#include "backup/RunStep.h"
#include "backup/WorkerThread.h"

namespace {

using Clock = std::chrono::steady_clock;

// The labels of the requests in flight, each once, in their order.
wxString InProgressText(const std::map<int, StepRequest>& flying)
{
    std::set<std::pair<std::array<int, 4>, wxString>> busy;
    std::set<wxString> named;
    for (const auto& [lane, request] : flying)
        busy.insert({request.key, request.label});
    wxString text;
    for (const auto& [key, label] : busy)
        if (named.insert(label).second)
            text += (text.empty() ? "" : ", ") + label;
    return text + "...";
}

} // namespace

bool WorkerThread::RunRequests(RunStep& step, int& saved)
{
    StepQueue& queue = step.queue;
    PageFetcher fetcher(*client, parallel);
    bool ok = true;
    bool stopped = false;
    // The end of the last wait for a throttle: a request sent before it was
    // throttled in the same burst and is sent again without another wait.
    Clock::time_point throttleWaitEnded;
    const auto stopIfAsked = [&] {
        if (!stopped && StopRequested()) {
            stopped = true;
            fetcher.StopAll();
        }
    };
    for (;;) {
        stopIfAsked();
        for (int lane; ok && !stopped && !queue.waiting.empty() && (lane = fetcher.FreeLane()) >= 0;) {
            StepRequest request = *queue.waiting.begin();
            if (parallel <= 1 && request.pauseBefore) {
                PagePause();
                if (StopRequested())
                    break;
            }
            queue.waiting.erase(queue.waiting.begin());
            // The progress names it before it goes out.
            queue.flying[lane] = request;
            message = InProgressText(queue.flying);
            SendProgress(saved);
            queue.flying[lane].sent = Clock::now();
            fetcher.Send(lane, request.job);
        }
        if (queue.flying.empty() && (!ok || stopped || queue.waiting.empty()))
            break;
        if (queue.flying.empty())
            continue;

        int lane = -1;
        {
            RunTimings::Scope wait(timings, RunTimings::Part::Request, false);
            lane = fetcher.WaitFinished(std::chrono::milliseconds(100));
        }
        if (lane < 0)
            continue;
        StepRequest request = queue.flying[lane];
        queue.flying.erase(lane);
        const PageFetcher::Answer answer = fetcher.Take(lane);
        if (answer.sent)
            timings.AddRequests(1);
        stopIfAsked();
        if (stopped || !ok) {
            fetcher.Release(lane);
            continue;
        }
        if (answer.ok) {
            request.throttled = false;
            ok = step.take(request, answer);
        } else if (answer.throttled) {
            const Clock::time_point now = Clock::now();
            if (!request.throttled) {
                request.throttled = true;
                request.throttledSince = now;
            }
            if (request.sent >= throttleWaitEnded) {
                ok = ThrottleWait(saved, now - request.throttledSince, answer.retryAfterSeconds);
                throttleWaitEnded = Clock::now();
            }
            queue.Add(request);
        } else {
            ok = step.failed && step.failed(request, answer);
        }
        if (!ok)
            fetcher.StopAll(); // what is still in flight would not be written
        fetcher.Release(lane);
    }
    return ok && !stopped;
}
