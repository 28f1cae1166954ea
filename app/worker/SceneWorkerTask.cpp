/*
 * Reads a scene file into the worker's scene and makes one job for each avatar component found.
 * Any failure to read, parse or find an avatar is passed to Fail with the file's name, and false
 * is returned.
 */
#include "app/worker/SceneWorkerTask.h"

#include "app/worker/AvatarJob.h"
#include "framework/scene/Entity.h"
#include "framework/scene/IComponent.h"
#include "platform/host/Scene.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

SceneWorkerTask::SceneWorkerTask(const QString& file) :
    sceneFile(file)
{
}

QString SceneWorkerTask::StorageFolder() const
{
    // References in the scene are looked up beside the scene file, not in the current folder.
    return QFileInfo(sceneFile).absolutePath();
}

bool SceneWorkerTask::CreateAvatars(Scene& scene, AssetAPI* assetApi, bool strict,
                                    std::vector<std::unique_ptr<AvatarJob>>& jobs) const
{
    QFile file(sceneFile);
    if (!file.open(QIODevice::ReadOnly))
    {
        Fail(QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(sceneFile), file.errorString()));
        return false;
    }
    QDomDocument doc;
    QString parseError;
    int line = 0;
    int column = 0;
    // The false turns namespace processing off, so a prefix stays part of a tag name.
    if (!doc.setContent(&file, false, &parseError, &line, &column))
    {
        Fail(QStringLiteral("%1 is not a scene file: %2 at line %3 column %4")
                 .arg(QDir::toNativeSeparators(sceneFile), parseError, QString::number(line), QString::number(column)));
        return false;
    }
    // Loaded without notifications, so that the avatars start one at a time: the second avatar
    // of a file then finds the first one's conversion, and each avatar's messages are its own.
    const QList<Entity*> entities = scene.CreateContentFromXml(doc, AttributeChange::Disconnected);
    // Jobs follow the order of the entities, and an entity with several such components gets a job
    // for each.
    for (Entity* entity : entities)
        for (const auto& entry : entity->Components())
            if (entry.second->TypeName() == QLatin1String(avatarType))
                jobs.push_back(std::make_unique<AvatarJob>(entity, entry.second, assetApi, strict));
    // Tests the caller's list, so it must be passed in empty for this to detect a scene without
    // avatars.
    if (jobs.empty())
    {
        Fail(QStringLiteral("%1 holds no %2").arg(QDir::toNativeSeparators(sceneFile), avatarType));
        return false;
    }
    return true;
}
