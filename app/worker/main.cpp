// velquor-avatar-worker: the worker process of velquor-avatar, which starts one per model (one
// for a scene) with the hidden --worker option and the user's arguments. It converts through the
// plug-in and leaves its files and its record in the stage folder it is given.
#include "app/CommandLineOptions.h"
#include "app/WorkerProcess.h"
#include "framework/diagnostics/LoggingFunctions.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The program's name, not the worker's, names the user's folders (the default download cache).
    QCoreApplication::setApplicationName(QStringLiteral("velquor-avatar"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const CommandLineOptions options = CommandLineOptions::Parse(arguments);
    if (options.action != CommandLineOptions::Convert || !options.IsWorker())
    {
        LogError(QStringLiteral("velquor-avatar-worker: started by velquor-avatar only; run velquor-avatar instead"));
        return 2;
    }
    return WorkerProcess::Run(options);
}
