#include "backup/RunTimings.h"

#include <algorithm>
#include <ctime>

namespace {

double Seconds(std::chrono::steady_clock::duration span)
{
    return std::chrono::duration<double>(span).count();
}

} // namespace

double ProcessCpuSeconds()
{
#ifdef CLOCK_PROCESS_CPUTIME_ID
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) == 0)
        return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
#endif
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

RunTimings::Scope::Scope(RunTimings& timings, Part part, bool counted) : timings(timings), outer(timings.active)
{
    timings.Switch(static_cast<int>(part));
    if (part == Part::Request && counted)
        ++timings.requestCount;
}

RunTimings::Scope::~Scope()
{
    timings.Switch(outer);
}

void RunTimings::Switch(int to)
{
    const Clock::time_point now = Clock::now();
    if (active != kNone)
        spent[active] += now - since;
    active = to;
    since = now;
}

void RunTimings::Start()
{
    *this = RunTimings();
    started = Clock::now();
    finished = started;
    cpuAtStart = ProcessCpuSeconds();
    cpuAtFinish = cpuAtStart;
}

void RunTimings::Finish()
{
    finished = Clock::now();
    cpuAtFinish = ProcessCpuSeconds();
}

RunTimings::Figures RunTimings::Result() const
{
    Figures figures;
    figures.wall = Seconds(finished - started);
    figures.pauses = Seconds(spent[static_cast<int>(Part::Pause)]);
    figures.requests = Seconds(spent[static_cast<int>(Part::Request)]);
    figures.localWork = Seconds(spent[static_cast<int>(Part::LocalWork)]);
    figures.cpu = cpuAtFinish - cpuAtStart;
    figures.requestCount = requestCount;
    figures.reports = Seconds(reportsTook);
    figures.reportRequests = reportRequests;
    return figures;
}

void RunTimings::BeginReports()
{
    reportsBegan = Clock::now();
    requestsBeforeReports = requestCount;
}

void RunTimings::EndReports()
{
    reportsTook += Clock::now() - reportsBegan;
    reportRequests = std::max(reportRequests, 0) + requestCount - requestsBeforeReports;
}

wxString DescribeRunTimes(const RunTimings::Figures& figures)
{
    wxString text = wxString::Format(
        "Time: %.1f s: pauses %.1f s, waiting for the service %.1f s (%d %s), local work %.1f s (CPU %.1f s).",
        figures.wall, figures.pauses, figures.requests, figures.requestCount,
        figures.requestCount == 1 ? "request" : "requests", figures.localWork, figures.cpu);
    if (figures.reportRequests >= 0)
        text += wxString::Format(" Of that, reports %.1f s (%d %s).", figures.reports, figures.reportRequests,
                                 figures.reportRequests == 1 ? "request" : "requests");
    return text;
}
