// velquor-avatar-worker: the worker process of velquor-avatar, which starts one per model (one
// for a scene) with the hidden --worker option and the user's arguments. It converts through the
// plug-in and leaves its files and its record in the stage folder it is given.
#include "app/CommandLineOptions.h"
#include "app/WorkerProcess.h"
#include "framework/diagnostics/LoggingFunctions.h"

#include <QCoreApplication>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace
{
// Sets the heap up for a conversion, which allocates and frees arrays of many megabytes in turn.
// Large blocks come from the heap and stay there when freed, so they are reused instead of mapped
// afresh. The heap grows once by a pad of address space (no memory until touched) that is marked
// for transparent huge pages: otherwise fresh memory is faulted in 4 KiB at a time, a quarter of
// a large avatar's conversion.
void PrepareHeap()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 128 << 20);
    void* block = std::malloc(4 << 20); // more than the young heap holds: it grows by the pad
    const uintptr_t hugePage = 2 << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
    if (block && end > from)
        madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
    std::free(block);
    // Later growth takes only what it needs: address space counts against a worker's limit.
    mallopt(M_TOP_PAD, 128 << 10);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const CommandLineOptions options = CommandLineOptions::Parse(arguments);
    if (options.action != CommandLineOptions::Convert || !options.IsWorker())
    {
        LogError(QStringLiteral("velquor-avatar-worker: started by velquor-avatar only; run velquor-avatar instead"));
        return 2;
    }
    // Only workers convert; the batch's parent keeps glibc's usual heap.
    PrepareHeap();
    return WorkerProcess::Run(options);
}
