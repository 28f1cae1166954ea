// velquor-avatar: converts COLLADA avatars through the VelquorComponents plug-in and writes
// the generated Ogre resources to disk. This is the batch's parent: it parses the options and
// starts one velquor-avatar-worker per model, so that it loads Qt's core alone, not the
// framework, Ogre or Assimp that the workers convert with.
#include "app/batch/BatchRun.h"
#include "app/batch/CommandLineOptions.h"
#include "app/batch/MergeRun.h"
#include "app/batch/WorkerPool.h"
#include "app/batch/WorkerProgramPath.h"
#include "app/batch/WorkerStandby.h"
#include "framework/diagnostics/LoggingFunctions.h"

#include <QCoreApplication>
#include <QFile>

#include <exception>
#include <memory>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace
{
// The hidden --worker option: the worker program runs in this process's place, with the same
// arguments; the exit status 1 when it cannot be started.
int RunAsWorker(char** argv)
{
    const QByteArray path = WorkerProgramPath();
    argv[0] = const_cast<char*>(path.constData());
    execv(path.constData(), argv);
    LogError(QStringLiteral("velquor-avatar: cannot start %1: %2")
                 .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno))));
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    // The first model's worker starts before anything else, so that the loading of its
    // libraries overlaps this program's start-up; it ends unused when nothing is converted.
    auto standby = CommandLineOptions::MayConvert(argc, argv) ? std::make_unique<WorkerStandby>(WorkerProgramPath())
                                                              : nullptr;
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const CommandLineOptions options = CommandLineOptions::Parse(arguments);
    switch (options.action)
    {
    case CommandLineOptions::ShowHelp:
        LogInfo(CommandLineOptions::UsageText());
        return 0;
    case CommandLineOptions::ShowVersion:
        LogInfo(QStringLiteral("velquor-avatar " VELQUOR_VERSION));
        return 0;
    case CommandLineOptions::UsageError:
        // The reason alone: the whole help would bury it.
        LogError(QStringLiteral("velquor-avatar: ") + options.error + QStringLiteral("; see velquor-avatar --help"));
        return 2;
    case CommandLineOptions::MergeReports:
    case CommandLineOptions::Convert:
        break;
    }
    if (options.IsWorker())
        return RunAsWorker(argv);
    try
    {
        if (options.action == CommandLineOptions::MergeReports)
            return MergeRun(options).Run();
        auto pool = std::make_unique<WorkerPool>();
        pool->AdoptStandby(std::move(standby));
        BatchRun run(options, std::move(pool));
        return run.Run();
    }
    catch (const std::exception& e)
    {
        LogError(QStringLiteral("velquor-avatar: ") + QString::fromUtf8(e.what()));
    }
    return 1;
}
