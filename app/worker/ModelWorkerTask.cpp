/*
 * Turns one MODEL argument into a scene entity with a single avatar and the job that runs it.
 * Reference settles the form of the argument, and the local size and the file check build on it,
 * so that they look at the same file the component is told to fetch.
 */
#include "app/worker/ModelWorkerTask.h"

#include "app/worker/AvatarJob.h"
#include "framework/asset/AssetAPI.h"
#include "framework/scene/Entity.h"
#include "framework/scene/IAttribute.h"
#include "framework/scene/IComponent.h"
#include "platform/host/Scene.h"

#include <QDir>
#include <QFileInfo>

ModelWorkerTask::ModelWorkerTask(const QString& modelArgument) :
    model(modelArgument)
{
}

QString ModelWorkerTask::Reference() const
{
    // Anything with "://" passes unchanged; a path is resolved against the current folder, so
    // "models/a.dae" under /work becomes "/work/models/a.dae".
    if (model.contains(QLatin1String("://")))
        return model;
    return QFileInfo(model).absoluteFilePath();
}

QString ModelWorkerTask::StorageFolder() const
{
    // The textures of a file:// model lie beside it as those of a path do.
    if (model.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return QFileInfo(model.mid(7)).absolutePath();
    if (!model.contains(QLatin1String("://")))
        return QFileInfo(Reference()).absolutePath();
    return QString();
}

long long ModelWorkerTask::LocalModelBytes() const
{
    return AssetAPI::ParseAssetRef(Reference()) == AssetAPI::LocalPath ? QFileInfo(Reference()).size() : 0;
}

bool ModelWorkerTask::CreateAvatars(Scene& scene, AssetAPI* assetApi, bool strict,
                                    std::vector<std::unique_ptr<AvatarJob>>& jobs) const
{
    const QString reference = Reference();
    const AssetAPI::RefKind kind = AssetAPI::ParseAssetRef(reference);
    // Only a local path can be checked up front; a missing file behind another kind of reference
    // shows up when the job runs.
    if (kind == AssetAPI::LocalPath && !QFileInfo(reference).isFile())
    {
        Fail(QStringLiteral("cannot read %1: no such file").arg(QDir::toNativeSeparators(reference)));
        return false;
    }
    EntityPtr entity = scene.CreateEntity(0, AttributeChange::Default);
    ComponentPtr avatar = entity->CreateComponent(avatarType, AttributeChange::Default, true);
    if (!avatar)
        return false;
    // Written silently; the job announces it when its turn comes.
    avatar->GetAttribute(QStringLiteral("Appearance ref"))
        ->FromQVariant(QVariant::fromValue(AssetReference(reference)), AttributeChange::Disconnected);
    // Made after the attribute is written, because the job's constructor reads the reference from
    // it.
    jobs.push_back(std::make_unique<AvatarJob>(entity.get(), avatar, assetApi, strict));
    return true;
}
