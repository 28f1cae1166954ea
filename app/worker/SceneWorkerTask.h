#pragma once

#include "app/worker/WorkerTask.h"

// A scene file's avatars: every EC_VaroRarari of its entities, set up one after the other.
class SceneWorkerTask : public WorkerTask
{
public:
    explicit SceneWorkerTask(const QString& sceneFile);

    QString StorageFolder() const override;
    long long LocalModelBytes() const override { return 0; }
    // False when the file cannot be read, is not a scene file, or holds no avatar.
    bool CreateAvatars(Scene& scene, AssetAPI* assetApi, bool strict,
                       std::vector<std::unique_ptr<AvatarJob>>& jobs) const override;

private:
    QString sceneFile;
};
