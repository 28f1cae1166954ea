#include "app/WorkerProcess.h"

#include "app/AvatarHost.h"
#include "app/CommandLineOptions.h"
#include "app/WorkerProtocol.h"
#include "framework/diagnostics/LoggingFunctions.h"

#include <OgreException.h>

#include <QByteArray>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VELQUOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELQUOR_ADDRESS_SANITIZER 1
#endif
#endif

namespace
{
// AddressSanitizer reserves terabytes of address space at start, so a limit on the address
// space would fail every allocation, and it turns a crash into its own report and exit status;
// its leak check runs as the process exits normally, so its workers free before they end.
#ifdef VELQUOR_ADDRESS_SANITIZER
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif

// Runs out of memory's way: no allocation, no stdio, just the status the parent understands.
void OnAllocationFailed()
{
    _exit(WorkerProtocol::memoryExhaustedStatus);
}

std::terminate_handler previousTerminate = nullptr;

// Qt's containers throw std::bad_alloc from malloc's failure, past the new handler; thrown in one
// of Qt's threads or through its event loop, nothing catches it. That is the memory limit too.
[[noreturn]] void OnTerminate()
{
    if (const std::exception_ptr failure = std::current_exception())
    {
        try
        {
            std::rethrow_exception(failure);
        }
        catch (const std::bad_alloc&)
        {
            OnAllocationFailed();
        }
        catch (...)
        {
        }
    }
    if (previousTerminate)
        previousTerminate();
    std::abort();
}
} // namespace

int WorkerProcess::Run(const CommandLineOptions& options)
{
    LimitMemory(options.MemoryLimit());
    // Lines go out as they are made, so that a crash loses none that came before it.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int status = 1;
    // A broken model must never end the program with an uncaught exception.
    try
    {
        AvatarHost host(options, options.arguments);
        status = host.Run();
        RunTestFault(options);
        if (!WorkerProtocol::WriteRecord(options.workerStage, host.Outcomes()))
        {
            LogError(QStringLiteral("velquor-avatar: cannot write into %1").arg(options.workerStage));
            status = 1;
        }
        // The record is out: what is left is freeing the conversion's memory (6 to 12 ms for a
        // large avatar), which the kernel does at once for the whole process.
        if (!underAddressSanitizer && host.HoldsOnlyMemory())
        {
            std::fflush(nullptr);
            _exit(status);
        }
    }
    catch (const std::bad_alloc&)
    {
        return WorkerProtocol::memoryExhaustedStatus;
    }
    catch (const Ogre::Exception& e)
    {
        LogError(QStringLiteral("velquor-avatar: ") + QString::fromStdString(e.getDescription()));
    }
    catch (const std::exception& e)
    {
        LogError(QStringLiteral("velquor-avatar: ") + QString::fromUtf8(e.what()));
    }
    return status;
}

bool WorkerProcess::LimitsMemory()
{
    return !underAddressSanitizer;
}

void WorkerProcess::LimitMemory(long long bytes)
{
    if (!LimitsMemory())
        return;
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    // Only the soft limit moves, and never above the hard one: that needs no privilege.
    limit.rlim_cur = std::min(static_cast<rlim_t>(bytes), limit.rlim_max);
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        LogWarning(QStringLiteral("velquor-avatar: cannot limit the worker's memory"));
    std::set_new_handler(OnAllocationFailed);
    previousTerminate = std::set_terminate(OnTerminate);
}

void WorkerProcess::RunTestFault(const CommandLineOptions& options)
{
    const QString stem = CommandLineOptions::StemOf(options.models.value(0));
    QString kind;
    for (const QString& fault : options.testFaults)
        if (fault.section(QLatin1Char(':'), 1) == stem)
            kind = fault.section(QLatin1Char(':'), 0, 0);
    if (kind == QLatin1String("crash"))
        std::raise(SIGSEGV);
    // Address space only: the blocks are never touched, so the machine's memory is not used.
    std::vector<char*> blocks;
    while (kind == QLatin1String("exhaust-memory"))
        blocks.push_back(new char[64 << 20]);
    // As Qt's network thread runs out: a container's malloc fails and it throws, uncaught.
    if (kind == QLatin1String("exhaust-memory-in-thread"))
        std::thread([]() {
            std::vector<QByteArray> arrays;
            for (;;)
                arrays.emplace_back(64 << 20, Qt::Uninitialized);
        }).join();
    while (kind == QLatin1String("hang"))
        pause();
}
