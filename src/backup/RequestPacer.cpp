#include "backup/RequestPacer.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct CompanyTurns {
    // The starts of the last minute, oldest first (reserved ones included).
    std::deque<Clock::time_point> starts;
    Clock::time_point heldUntil;
};

std::mutex turnsLock;
std::map<wxString, CompanyTurns> companies;

// The earliest time at or after `now` when another request to `turns` may
// start.
Clock::time_point NextStart(CompanyTurns& turns, Clock::time_point now)
{
    while (!turns.starts.empty() && turns.starts.front() <= now - std::chrono::minutes(1))
        turns.starts.pop_front();
    Clock::time_point start = std::max(now, turns.heldUntil);
    const size_t count = turns.starts.size();
    if (count >= static_cast<size_t>(RequestPacer::kPerMinute))
        start = std::max(start, turns.starts[count - RequestPacer::kPerMinute] + std::chrono::minutes(1));
    if (count >= static_cast<size_t>(RequestPacer::kPerSecond))
        start = std::max(start, turns.starts[count - RequestPacer::kPerSecond] + RequestPacer::kSecondWindow);
    return start;
}

} // namespace

constexpr std::chrono::milliseconds RequestPacer::kSecondWindow;

bool RequestPacer::WaitTurn(const wxString& company, const std::function<bool()>& stop)
{
    for (;;) {
        Clock::time_point start;
        {
            // The turn is taken under the lock and waited for outside it, so
            // that runs of other companies never wait for this one.
            std::lock_guard<std::mutex> lock(turnsLock);
            CompanyTurns& turns = companies[company];
            const Clock::time_point now = Clock::now();
            start = NextStart(turns, now);
            if (start <= now) {
                turns.starts.push_back(now);
                return true;
            }
        }
        // Another lane may take the turn meanwhile: it is asked for again.
        std::this_thread::sleep_until(std::min(start, Clock::now() + std::chrono::milliseconds(100)));
        if (stop && stop())
            return false;
    }
}

void RequestPacer::HoldUntil(const wxString& company, Clock::time_point until)
{
    std::lock_guard<std::mutex> lock(turnsLock);
    CompanyTurns& turns = companies[company];
    turns.heldUntil = std::max(turns.heldUntil, until);
}
