// velquor-avatar-worker: the worker process of velquor-avatar, which starts one per model (one
// for a scene) with the hidden --worker option and the user's arguments, on its command line or,
// for a worker started ahead of its task, on its standard input. It converts through the
// plug-in and leaves its files and its record in the stage folder it is given.
#include "app/batch/CommandLineOptions.h"
#include "app/contract/WorkerProtocol.h"
#include "app/worker/WorkerProcess.h"
#include "framework/diagnostics/LoggingFunctions.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    WorkerProcess::EndWithParent();
    QCoreApplication application(argc, argv);
    // The program's name, not the worker's, names the user's folders (the default download cache).
    QCoreApplication::setApplicationName(QStringLiteral("velquor-avatar"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (arguments == QStringList{QLatin1String(WorkerProtocol::standbyOption)})
    {
        // Started ahead of its task: the arguments come once the program knows them.
        arguments = WorkerProtocol::ReadArguments(STDIN_FILENO);
        if (arguments.isEmpty())
            return 0;
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        close(nothing);
    }
    const CommandLineOptions options = CommandLineOptions::Parse(arguments);
    if (options.action != CommandLineOptions::Convert || !options.IsWorker())
    {
        LogError(QStringLiteral("velquor-avatar-worker: started by velquor-avatar only; run velquor-avatar instead"));
        return 2;
    }
    return WorkerProcess::Run(options);
}
