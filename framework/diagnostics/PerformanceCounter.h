#pragma once

#include "framework/CoreTypes.h"

// The high-resolution counter the profiler reads: a monotonic clock in nanoseconds.
class PerformanceCounter
{
public:
    static s64 Ticks();
    static u64 Frequency() { return 1000000000ull; }
};
