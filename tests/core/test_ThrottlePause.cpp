// How long a run waits after a throttled answer.
#include <gtest/gtest.h>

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

} // namespace
