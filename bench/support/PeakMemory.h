#pragma once

#include <benchmark/benchmark.h>

#include <functional>

// Peak memory of a benchmark's work, from the resident set's high-water mark.
namespace PeakMemory
{
// How far one run of work raises the resident set above its level before the run, in KiB.
// Memory freed earlier is handed back to the system first, so that reusing it shows.
long RiseKiB(const std::function<void()>& work);

// Reports a rise as the benchmark's counter peak_MiB.
void Report(benchmark::State& state, long riseKiB);
} // namespace PeakMemory
