#pragma once

#include "app/worker/WorkerTask.h"

// A worker's one MODEL: an entity of its own with one avatar whose appearance is the model.
class ModelWorkerTask : public WorkerTask
{
public:
    // model: the MODEL as given, a path or an asset reference.
    explicit ModelWorkerTask(const QString& model);

    QString StorageFolder() const override;
    long long LocalModelBytes() const override;
    // False when the model is a path that names no file.
    bool CreateAvatars(Scene& scene, AssetAPI* assetApi, bool strict,
                       std::vector<std::unique_ptr<AvatarJob>>& jobs) const override;

private:
    // The model reference as the component is to get it: absolute for a path.
    QString Reference() const;

    QString model;
};
