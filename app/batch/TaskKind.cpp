/*
 * Chooses the run's task kind from its options: a scene file, when given, wins over any models
 * listed.
 */
#include "app/batch/TaskKind.h"

#include "app/batch/CommandLineOptions.h"
#include "app/batch/ModelTaskKind.h"
#include "app/batch/SceneTaskKind.h"

std::unique_ptr<TaskKind> TaskKind::For(const CommandLineOptions& options)
{
    if (!options.sceneFile.isEmpty())
        return std::make_unique<SceneTaskKind>(options.sceneFile);
    return std::make_unique<ModelTaskKind>(options.models);
}
