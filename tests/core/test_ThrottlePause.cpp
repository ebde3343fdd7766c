// How long a run waits after a throttled answer.
#include <gtest/gtest.h>
#include <wx/utils.h>

#include "backup/ThrottlePause.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ThrottlePause, OneAtATimeKeepsItsPauseOthersWaitAsTheAnswerOrTheDocumentationSays)
{
    const struct {
        int parallel;
        long retryAfter;
        milliseconds wait;
    } cases[] = {
        {1, 0, milliseconds(1500)}, {1, 30, milliseconds(1500)}, // the original rule, whatever the answer says
        {10, 0, seconds(60)},                                    // no Retry-After: the documented minute
        {2, 0, seconds(60)},        {10, 5, seconds(5)},         {10, 90, seconds(90)},
        {10, 86400, seconds(600)}, // never longer than the run lets a request stay throttled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parallel << " in flight, Retry-After " << c.retryAfter);
        EXPECT_EQ(ThrottlePause(c.parallel, c.retryAfter, kServiceThrottleWaitSeconds, 600), c.wait);
    }
    EXPECT_EQ(kServiceThrottleWaitSeconds, 60);
}

TEST(ThrottlePause, TheDevelopmentVariableOnlyShortensTheDocumentedWait)
{
    const struct {
        const char* value; // null: not set
        int seconds;
    } cases[] = {{nullptr, 60}, {"2", 2},    {"60", 60}, {"0", 60},  {"61", 60},
                 {"-5", 60},    {"1.5", 60}, {"", 60},   {"two", 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(not set)");
        if (c.value)
            wxSetEnv(kThrottleWaitVariable, c.value);
        else
            wxUnsetEnv(kThrottleWaitVariable);
        EXPECT_EQ(DefaultThrottleWaitSeconds(), c.seconds);
    }
    wxUnsetEnv(kThrottleWaitVariable);
}

} // namespace
