#include "backup/ThrottlePause.h"

#include <algorithm>

#include <wx/utils.h>

int DefaultThrottleWaitSeconds()
{
    wxString text;
    long seconds = 0;
    if (!wxGetEnv(kThrottleWaitVariable, &text) || text.size() > 2 || !text.IsNumber() || !text.ToLong(&seconds) ||
        seconds < 1 || seconds > kServiceThrottleWaitSeconds)
        return kServiceThrottleWaitSeconds;
    return static_cast<int>(seconds);
}

std::chrono::milliseconds ThrottlePause(int parallel, long retryAfterSeconds, int documentedSeconds, int longestSeconds)
{
    if (parallel <= 1)
        return kOneAtATimeThrottlePause;
    const long seconds = retryAfterSeconds > 0 ? retryAfterSeconds : documentedSeconds;
    return std::chrono::seconds(std::max(0L, std::min(seconds, static_cast<long>(longestSeconds))));
}
