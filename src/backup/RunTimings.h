// Where a backup run's wall time goes: pauses (between pages, and while the
// service throttles), waiting for the service (a request from its start until
// its answer is on disk) and local work (copying and converting pages,
// writing the manifest), with the CPU time the process used meanwhile.
#pragma once

#include <chrono>

#include <wx/string.h>

class RunTimings {
public:
    enum class Part { Pause, Request, LocalWork };

    // The figures of a finished run, in seconds.
    struct Figures {
        double wall = 0;
        double pauses = 0;
        double requests = 0;
        double localWork = 0;
        double cpu = 0;
        int requestCount = 0;
        // Of the above, the report step's wall time and requests; a run
        // without reports has -1 requests there.
        double reports = 0;
        int reportRequests = -1;
    };

    // Charges the time until its end to `part`. Scopes nest: an inner part's
    // time is taken out of the outer one (a throttle wait inside a request
    // counts as a pause only), so the parts never overlap. One thread only.
    class Scope {
    public:
        // A Request scope counts as one request unless `counted` is false
        // (waiting for requests that others send and count).
        Scope(RunTimings& timings, Part part, bool counted = true);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        RunTimings& timings;
        int outer;
    };

    void Start();
    void Finish();

    // Runs `work` as `part` and returns what it returns.
    template <typename Work> auto Measure(Part part, Work&& work)
    {
        Scope scope(*this, part);
        return work();
    }

    Figures Result() const;
    // The report step begins or ends.
    void BeginReports();
    void EndReports();
    // Requests sent on other threads while this one waited.
    void AddRequests(int count) { requestCount += count; }

private:
    using Clock = std::chrono::steady_clock;
    static const int kNone = -1;

    void Switch(int to);

    Clock::time_point started;
    Clock::time_point finished;
    Clock::time_point since;
    int active = kNone;
    Clock::duration spent[3] = {};
    int requestCount = 0;
    Clock::time_point reportsBegan;
    Clock::duration reportsTook{};
    int requestsBeforeReports = 0;
    int reportRequests = -1;
    double cpuAtStart = 0;
    double cpuAtFinish = 0;
};

// "Time: 10.8 s: pauses 3.6 s, waiting for the service 5.2 s (40 requests),
// local work 1.0 s (CPU 0.9 s)." and, for a run with reports, " Of that,
// reports 2.1 s (24 requests)."
wxString DescribeRunTimes(const RunTimings::Figures& figures);

// CPU time the whole process has used so far, in seconds.
double ProcessCpuSeconds();
