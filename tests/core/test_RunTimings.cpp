// Accounting a run's time to its parts, and the line that reports it.
#include <gtest/gtest.h>
#include <wx/utils.h>

#include "backup/RunTimings.h"

TEST(RunTimings, NestedScopesChargeEachMomentToOnePart)
{
    RunTimings timings;
    timings.Start();
    {
        RunTimings::Scope request(timings, RunTimings::Part::Request);
        {
            RunTimings::Scope pause(timings, RunTimings::Part::Pause);
            wxMilliSleep(30);
        }
        timings.Measure(RunTimings::Part::LocalWork, [] { wxMilliSleep(10); });
    }
    timings.Finish();
    const RunTimings::Figures times = timings.Result();
    EXPECT_GE(times.pauses, 0.030);
    EXPECT_GE(times.localWork, 0.010);
    EXPECT_GE(times.requests, 0.0);
    // Charged twice, the sleeps would add up to more than the time that passed.
    EXPECT_LE(times.pauses + times.requests + times.localWork, times.wall + 1e-9);
    EXPECT_EQ(times.requestCount, 1);
    EXPECT_GE(times.cpu, 0.0);
}

TEST(RunTimings, DescribedInOneLine)
{
    struct Case {
        RunTimings::Figures figures;
        const char* line;
    };
    const Case cases[] = {
        {{10.84, 3.6, 5.2, 1.0, 0.94, 40},
         "Time: 10.8 s: pauses 3.6 s, waiting for the service 5.2 s (40 requests), local work 1.0 s (CPU 0.9 s)."},
        {{0.0, 0.0, 0.04, 0.0, 0.0, 1},
         "Time: 0.0 s: pauses 0.0 s, waiting for the service 0.0 s (1 request), local work 0.0 s (CPU 0.0 s)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeRunTimes(c.figures), c.line);
}
