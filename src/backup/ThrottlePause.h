// How long a backup run waits after the service throttled one of its
// requests before it sends the request again.
#pragma once

#include <chrono>

// The service's documentation: after HTTP 429, wait 60 seconds before
// trying again.
constexpr int kServiceThrottleWaitSeconds = 60;
// The development variable that shortens that wait (whole seconds, 1 to
// 60), for tests that run several programs one after another against the
// local sandbox: each program paces only its own requests.
constexpr const char* kThrottleWaitVariable = "QUILLVAULT_THROTTLE_WAIT";
// One request at a time keeps the original short pause.
constexpr std::chrono::milliseconds kOneAtATimeThrottlePause{1500};

// kServiceThrottleWaitSeconds, or the development variable's shorter wait.
int DefaultThrottleWaitSeconds();

// The wait after a throttled answer. One request at a time (`parallel` 1):
// kOneAtATimeThrottlePause. Several: the seconds the answer's Retry-After
// asks for (`retryAfterSeconds`, 0 when it had none), else
// `documentedSeconds`; never more than `longestSeconds`, the most the run
// lets one request stay throttled.
std::chrono::milliseconds ThrottlePause(int parallel, long retryAfterSeconds, int documentedSeconds,
                                        int longestSeconds);
