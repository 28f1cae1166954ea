/*
 * Turns the options into the one task a worker runs, and logs failures under the program's name.
 */
#include "app/worker/WorkerTask.h"

#include "app/batch/CommandLineOptions.h"
#include "app/worker/ModelWorkerTask.h"
#include "app/worker/SceneWorkerTask.h"
#include "framework/diagnostics/LoggingFunctions.h"

std::unique_ptr<WorkerTask> WorkerTask::For(const CommandLineOptions& options)
{
    if (!options.sceneFile.isEmpty())
        return std::make_unique<SceneWorkerTask>(options.sceneFile);
    // Without a model, value(0) gives an empty string rather than reading past the list.
    return std::make_unique<ModelWorkerTask>(options.models.value(0));
}

void WorkerTask::Fail(const QString& message)
{
    LogError(QStringLiteral("velquor-avatar: ") + message);
}
