#include "app/worker/WorkerHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace
{
const uintptr_t hugePage = 2 << 20;
const size_t leastRoom = 128 << 20;
// A conversion's heap peaks at about eleven times the model file; the room holds a little more,
// so that its last growth too comes in huge pages.
const size_t roomPerFileByte = 12;
// Faulted in: what the conversion is sure to write. Not all of its peak is written (spare
// capacity of vectors), and faulting in what is never written adds to the peak memory: on the
// large generated avatar, six times its file adds nothing to the peak, ten times added 8 MB.
const size_t faultedInPerFileByte = 6;
// No conversion is expected to need more; a limit on the worker's memory caps it anyway.
const size_t mostRoom = size_t(1) << 30;
} // namespace

WorkerHeap::WorkerHeap(long long modelFileBytes) : stopping(false)
{
    const size_t fileBytes = modelFileBytes > 0 ? static_cast<size_t>(modelFileBytes) : 0;
    const size_t room = std::clamp(fileBytes * roomPerFileByte, leastRoom, mostRoom);
    const size_t faultedIn = std::min(fileBytes * faultedInPerFileByte, room);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, static_cast<int>(room));
    void* block = std::malloc(4 << 20); // more than the heap's free top holds: it grows by the pad
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
    std::free(block);
    // Later growth takes only what it needs: address space counts against a worker's limit.
    mallopt(M_TOP_PAD, 128 << 10);
    // Not so under a sanitizer, whose allocator is not the heap at the break.
    if (!block || end <= from)
        return;
    madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
    if (faultedIn > 0)
        faulting = std::thread(&WorkerHeap::FaultIn, this, from, std::min(end, from + faultedIn));
}

WorkerHeap::~WorkerHeap()
{
    stopping = true;
    if (faulting.joinable())
        faulting.join();
}

void WorkerHeap::FaultIn(uintptr_t from, uintptr_t end)
{
    // Faulted in without writing, so that the blocks the conversion already uses stay as they
    // are. A kernel without MADV_POPULATE_WRITE (before Linux 5.14) refuses it: nothing is lost.
    for (uintptr_t page = from; page < end && !stopping; page += hugePage)
        if (madvise(reinterpret_cast<void*>(page), std::min(hugePage, end - page), MADV_POPULATE_WRITE) != 0)
            return;
}
