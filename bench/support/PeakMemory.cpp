/*
 * Measures how far a piece of work pushes up the process's resident memory, using the kernel's own
 * figures in /proc/self rather than counting allocations.
 */
#include "bench/support/PeakMemory.h"

#include <fstream>
#include <malloc.h>
#include <string>

namespace
{
// A field of /proc/self/status in KiB (VmRSS, VmHWM).
long StatusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // std::stol skips the padding after the colon and stops before the unit.
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stol(line.substr(field.size() + 1));
    // A missing field or an unreadable file counts as 0.
    return 0;
}
} // namespace

namespace PeakMemory
{
long RiseKiB(const std::function<void()>& work)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the high-water mark
    const long base = StatusKiB("VmRSS");
    work();
    return StatusKiB("VmHWM") - base;
}

void Report(benchmark::State& state, long riseKiB)
{
    state.counters["peak_MiB"] = benchmark::Counter(riseKiB / 1024.0);
}
} // namespace PeakMemory
