#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

// Readies a worker's heap for conversions, which allocate and free arrays of many megabytes in
// turn. Large blocks come from the heap and stay there when freed, so they are reused instead of
// mapped afresh. The heap grows once by room (no memory until touched) marked for transparent
// huge pages, and a thread of its own faults the expected part of that room in ahead of use:
// otherwise the kernel's zeroing of fresh pages is half of Assimp's read of a large model, on
// the converting thread.
class WorkerHeap
{
public:
    // Grows the heap by room for expectedBytes (at least a pad of 128 MiB) and starts faulting
    // expectedBytes of it in; 0 faults nothing in.
    explicit WorkerHeap(size_t expectedBytes);
    // Stops the faulting (within a huge page) and waits for its thread.
    ~WorkerHeap();

    WorkerHeap(const WorkerHeap&) = delete;
    WorkerHeap& operator=(const WorkerHeap&) = delete;

    // The part of the heap that the conversion of a model file of this many bytes is sure to
    // touch. Its peak is about eleven times the file, but not all of that is written (spare
    // capacity of vectors), and faulting in what is never written adds to the peak memory.
    static size_t ExpectedBytes(long long modelFileBytes);

private:
    // Faults the room from..end in, a huge page at a time, until done or stopped.
    void FaultIn(uintptr_t from, uintptr_t end);

    std::atomic<bool> stopping;
    std::thread faulting;
};
