#pragma once

#include <QString>

#include <memory>
#include <vector>

class AssetAPI;
class AvatarJob;
class Scene;
struct CommandLineOptions;

// What a worker does differently for its one MODEL and for a scene file, decided once: where
// local references are looked up, what it knows of the model's size, and which avatars it sets up.
class WorkerTask
{
public:
    // The component type of the avatars a worker sets up.
    static constexpr const char* avatarType = "EC_VaroRarari";

    virtual ~WorkerTask() = default;

    // The task the options ask for: the scene's with --scene, else the MODEL's.
    static std::unique_ptr<WorkerTask> For(const CommandLineOptions& options);

    // The folder local:// references are looked up in before the current one (the model's or
    // the scene's); empty for a model on a web server.
    virtual QString StorageFolder() const = 0;
    // The size of the model's file when it is a file on this machine; 0 for a URL or a scene.
    virtual long long LocalModelBytes() const = 0;
    // Creates the task's avatars in scene, a job for each into jobs; false with an error logged.
    virtual bool CreateAvatars(Scene& scene, AssetAPI* assetApi, bool strict,
                               std::vector<std::unique_ptr<AvatarJob>>& jobs) const = 0;

protected:
    // Logs why the avatars cannot be created.
    static void Fail(const QString& message);
};
