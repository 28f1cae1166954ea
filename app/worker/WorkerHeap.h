#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

// Readies a worker's heap for conversions, which allocate and free arrays of many megabytes in
// turn. Large blocks come from the heap and stay there when freed, so they are reused instead of
// mapped afresh. The heap grows once by room (no memory until touched) marked for transparent
// huge pages, and a thread of its own faults part of that room in ahead of use: otherwise the
// kernel's zeroing of fresh pages is half of Assimp's read of a large model, on the converting
// thread.
class WorkerHeap
{
public:
    // Grows the heap by room for the conversion of a model file of this many bytes (0 when not
    // known: a pad of 128 MiB) and starts faulting in the part of it the conversion is sure to use.
    explicit WorkerHeap(long long modelFileBytes);
    // Stops the faulting (within a huge page) and waits for its thread.
    ~WorkerHeap();

    WorkerHeap(const WorkerHeap&) = delete;
    WorkerHeap& operator=(const WorkerHeap&) = delete;

private:
    // Faults the room from..end in, a huge page at a time, until done or stopped.
    void FaultIn(uintptr_t from, uintptr_t end);

    std::atomic<bool> stopping;
    std::thread faulting;
};
