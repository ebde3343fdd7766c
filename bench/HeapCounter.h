// Heap bytes in use and their peak, counted by replacing the allocator
// functions of the whole benchmark program (C and C++ allocations alike, the
// toolkit's, expat's and simdjson's included).
#pragma once

#include <cstddef>

// Counting costs time on every allocation, so it is switched on only for a
// measuring run, never for timed ones. Returns the peak of bytes in use while
// `run` ran, above what was in use when it started.
template <typename Run> long long HeapPeakOf(Run&& run);

void HeapCountingOn();
long long HeapCountingOff(); // the peak above the start

template <typename Run> long long HeapPeakOf(Run&& run)
{
    HeapCountingOn();
    run();
    return HeapCountingOff();
}
