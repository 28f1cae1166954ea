#include "app/worker/WorkerProcess.h"

#include "app/batch/CommandLineOptions.h"
#include "app/contract/WorkerProtocol.h"
#include "app/worker/AvatarHost.h"
#include "framework/diagnostics/LoggingFunctions.h"

#include <OgreException.h>

#include <QByteArray>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include <sys/prctl.h>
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

// The parent has gone: the worker's whole process group goes (a preview's display server and
// helper with it), since nobody would commit or report its work.
void OnParentGone(int)
{
    kill(0, SIGKILL);
}

std::terminate_handler previousTerminate = nullptr;

// Qt 5.15's containers throw std::bad_alloc from malloc's failure (Q_CHECK_PTR calls qBadAlloc),
// past the new handler; thrown in one of Qt's threads or through its event loop, nothing catches
// it. That is the memory limit too.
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

void WorkerProcess::EndWithParent()
{
    const char* parent = std::getenv(WorkerProtocol::parentVariable);
    if (!parent)
        return;
    const pid_t parentId = static_cast<pid_t>(std::atol(parent));
    // Not handed on to what the worker starts.
    unsetenv(WorkerProtocol::parentVariable);
    struct sigaction action{};
    action.sa_handler = OnParentGone;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    // The parent may have ended before the request was made.
    if (getppid() != parentId)
        OnParentGone(SIGHUP);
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
