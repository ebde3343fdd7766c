#include "backup/RequestPacer.h"

#include <map>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::mutex turnsLock;
// The start of the latest request to each company (or its reserved start).
std::map<wxString, Clock::time_point> lastStart;

} // namespace

constexpr std::chrono::milliseconds RequestPacer::kRequestSpacing;

void RequestPacer::WaitTurn(const wxString& company)
{
    Clock::time_point start;
    {
        // The turn is taken under the lock and waited for outside it, so that
        // runs of other companies never wait for this one.
        std::lock_guard<std::mutex> lock(turnsLock);
        const Clock::time_point now = Clock::now();
        Clock::time_point& last = lastStart[company];
        start = last == Clock::time_point() ? now : std::max(now, last + kRequestSpacing);
        last = start;
    }
    std::this_thread::sleep_until(start);
}
