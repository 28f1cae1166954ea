// velquor-avatar: converts COLLADA avatars through the VelquorComponents plug-in and writes
// the generated Ogre resources to disk. The same program is each model's worker process.
#include "app/BatchRun.h"
#include "app/CommandLineOptions.h"
#include "app/WorkerProcess.h"
#include "framework/diagnostics/LoggingFunctions.h"

#include <QCoreApplication>

#include <exception>

int main(int argc, char** argv)
{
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
        LogError(QStringLiteral("velquor-avatar: ") + options.error);
        LogInfo(CommandLineOptions::UsageText());
        return 2;
    case CommandLineOptions::Convert:
        break;
    }
    if (options.IsWorker())
        return WorkerProcess::Run(options);
    try
    {
        BatchRun run(options);
        return run.Run();
    }
    catch (const std::exception& e)
    {
        LogError(QStringLiteral("velquor-avatar: ") + QString::fromUtf8(e.what()));
    }
    return 1;
}
