/*
 * Joins the seconds and nanoseconds of the monotonic clock into one count.
 */
#include "framework/diagnostics/PerformanceCounter.h"

#include <ctime>

s64 PerformanceCounter::Ticks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<s64>(now.tv_sec) * 1000000000ll + now.tv_nsec;
}
