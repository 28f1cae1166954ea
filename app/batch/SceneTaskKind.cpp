/*
 * Keeps the scene file's path, the task's single input.
 */
#include "app/batch/SceneTaskKind.h"

SceneTaskKind::SceneTaskKind(const QString& file) :
    sceneFile(file)
{
}
