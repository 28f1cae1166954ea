#pragma once

#include "avatar/EC_VaroRarari.h"
#include "framework/asset/AssetFwd.h"
#include "framework/scene/SceneFwd.h"
#include "tests/support/TestFramework.h"

#include <QStringList>

#include <functional>

class VelquorComponents;

// A rendering host for avatar tests: Ogre, the rendering module's asset types and
// components, the plug-in's module (initialised), and one scene.
class AvatarTestHost
{
public:
    explicit AvatarTestHost(bool headless = false);
    ~AvatarTestHost();

    // A new entity with an EC_VaroRarari.
    boost::shared_ptr<EC_VaroRarari> AddAvatar(EntityPtr* entity = nullptr);
    // A loaded Binary asset named ref holding the bytes of file (its disk source).
    AssetPtr BinaryAsset(const QString& ref, const QString& file);
    // Delivers asset to the component's loaded slot, as its listener does.
    static void DeliverLoaded(EC_VaroRarari& avatar, AssetPtr asset);
    // Runs frames until done() holds or the asset system has been idle for a few frames.
    void RunFrames(const std::function<bool()>& done = std::function<bool()>());

    // The sample avatar's file and its reference as a local path.
    static QString SampleFile();

    TestFramework framework;
    VelquorComponents* module;
    ScenePtr scene;
};
