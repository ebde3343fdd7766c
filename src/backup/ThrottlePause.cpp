#include "backup/ThrottlePause.h"

#include <algorithm>

std::chrono::milliseconds ThrottlePause(int parallel, long retryAfterSeconds, int documentedSeconds, int longestSeconds)
{
    if (parallel <= 1)
        return kOneAtATimeThrottlePause;
    const long seconds = retryAfterSeconds > 0 ? retryAfterSeconds : documentedSeconds;
    return std::chrono::seconds(std::max(0L, std::min(seconds, static_cast<long>(longestSeconds))));
}
