#pragma once

#include "platform/host/IModule.h"

#include <QObject>
#include <QStringList>
#include <boost/shared_ptr.hpp>
#include <memory>
#include <vector>

class AssetAPI;
class ConsoleAPI;
class Profiler;
class SceneAPI;

// The host framework: owns the subsystems (scene, assets, console, profiler) and the
// modules, and runs frames. One per process.
class Framework : public QObject
{
    Q_OBJECT

public:
    // startupParameters are the program's arguments; headless hosts render nothing.
    Framework(const QStringList& startupParameters, bool headless);
    ~Framework() override;

    bool IsHeadless() const { return headless; }
    // True when a start-up parameter equals value, letter case ignored.
    bool HasCommandLineParameter(const QString& value) const;
    const QStringList& CommandLineParameters() const { return startupParameters; }

    SceneAPI* Scene() const { return scene.get(); }
    AssetAPI* Asset() const { return asset.get(); }
    ConsoleAPI* Console() const { return console.get(); }
    Profiler* GetProfiler() const { return profiler.get(); }

    // Sets the module's framework, takes shared ownership, appends it, calls Load().
    void RegisterModule(IModule* module);

    // First module of class T in registration order, or null.
    template <typename T>
    T* GetModule() const
    {
        for (const auto& module : modules)
            if (T* found = dynamic_cast<T*>(module.get()))
                return found;
        return nullptr;
    }

    // The first module named name (exact comparison), or null. For hosts that know a
    // module only by name, such as one loaded from a plug-in library.
    IModule* GetModuleByName(const QString& name) const;

    // Initialize() of every module, in registration order.
    void InitializeModules();
    // Uninitialize() then Unload() of every module, in reverse order, and drops them.
    void UnloadModules();

    // One frame: modules' Update, the asset system's update, pending Qt events, then the
    // profiler's frame roll-over.
    void ProcessOneFrame(double frametime);

private:
    QStringList startupParameters;
    bool headless;
    std::unique_ptr<ConsoleAPI> console;
    std::unique_ptr<Profiler> profiler;
    std::unique_ptr<SceneAPI> scene;
    std::unique_ptr<AssetAPI> asset;
    std::vector<boost::shared_ptr<IModule>> modules;
};
