/*
 * Owns the console, profiler, scene and asset systems and the registered modules, and advances
 * them one frame at a time. Modules are initialised and updated in the order of registration and
 * torn down in reverse. Load runs during registration, whereas Initialize waits for
 * InitializeModules, when the modules registered so far have been loaded.
 */
#include "platform/host/Framework.h"

#include "framework/asset/AssetAPI.h"
#include "framework/diagnostics/Profiler.h"
#include "framework/scene/SceneAPI.h"
#include "platform/host/ConsoleAPI.h"

#include <QCoreApplication>

Framework::Framework(const QStringList& parameters, bool isHeadless) :
    startupParameters(parameters),
    headless(isHeadless),
    console(std::make_unique<ConsoleAPI>()),
    profiler(std::make_unique<Profiler>())
{
    scene = std::make_unique<SceneAPI>(this);
    asset = std::make_unique<AssetAPI>(this, headless);
}

Framework::~Framework()
{
    // Modules go first, while the scene and asset systems they may use still exist.
    UnloadModules();
    // Assets may refer to scene content and the other way round; drop assets first.
    asset.reset();
    scene.reset();
}

bool Framework::HasCommandLineParameter(const QString& value) const
{
    for (const QString& parameter : startupParameters)
        if (parameter.compare(value, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void Framework::RegisterModule(IModule* module)
{
    if (!module)
        return;
    // Set before Load, so that the module can already reach the framework there.
    module->framework = this;
    // Takes ownership: the module must come from new, and the caller must not delete it.
    boost::shared_ptr<IModule> owned(module);
    modules.push_back(owned);
    module->Load();
}

IModule* Framework::GetModuleByName(const QString& name) const
{
    for (const auto& module : modules)
        if (module->Name() == name)
            return module.get();
    return nullptr;
}

void Framework::InitializeModules()
{
    for (const auto& module : modules)
        module->Initialize();
}

void Framework::UnloadModules()
{
    // Two passes, so that no module is unloaded while another has yet to uninitialise: for A then
    // B, the order is B and A Uninitialize, then B and A Unload.
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        (*it)->Uninitialize();
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        (*it)->Unload();
    modules.clear();
}

void Framework::ProcessOneFrame(double frametime)
{
    for (const auto& module : modules)
        module->Update(frametime);
    asset->Update(frametime);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    profiler->GetRoot()->CloseFrame();
}
