#include "tests/unit/avatar/AvatarTestHost.h"

#include "framework/asset/AssetAPI.h"
#include "framework/asset/IAsset.h"
#include "framework/scene/Entity.h"
#include "framework/scene/SceneAPI.h"
#include "platform/host/Scene.h"
#include "platform/render/OgreRenderingModule.h"
#include "plugin/HalvanePluginMain.h"
#include "plugin/VelquorComponents.h"
#include "tests/support/OgreTestSupport.h"

#include <QCoreApplication>
#include <QThread>

AvatarTestHost::AvatarTestHost(bool headless) :
    framework(headless)
{
    EnsureOgreStarted();
    framework->RegisterModule(new OgreRenderingModule());
    HalvanePluginMain(framework.get());
    framework->InitializeModules();
    module = framework->GetModule<VelquorComponents>();
    scene = framework->Scene()->CreateScene("avatar-test", true, true);
}

AvatarTestHost::~AvatarTestHost()
{
    scene.reset();
}

boost::shared_ptr<EC_VaroRarari> AvatarTestHost::AddAvatar(EntityPtr* entityOut)
{
    EntityPtr entity = scene->CreateEntity();
    if (entityOut)
        *entityOut = entity;
    return boost::dynamic_pointer_cast<EC_VaroRarari>(
        entity->CreateComponent(EC_VaroRarari::TypeNameStatic(), AttributeChange::Default, true));
}

AssetPtr AvatarTestHost::BinaryAsset(const QString& ref, const QString& file)
{
    AssetPtr asset = framework->Asset()->CreateNewAsset("Binary", ref);
    asset->SetDiskSource(file);
    asset->LoadFromFile(file);
    return asset;
}

void AvatarTestHost::DeliverLoaded(EC_VaroRarari& avatar, AssetPtr asset)
{
    QMetaObject::invokeMethod(&avatar, "OnAvatarAppearanceLoaded", Qt::DirectConnection, Q_ARG(AssetPtr, asset));
}

void AvatarTestHost::RunFrames(const std::function<bool()>& done)
{
    int idleFrames = 0;
    for (int frame = 0; frame < 2000 && idleFrames < 5; ++frame)
    {
        framework->ProcessOneFrame(0.016);
        if (done && done())
            return;
        idleFrames = framework->Asset()->HasPendingTransfers() ? 0 : idleFrames + 1;
        QThread::msleep(2);
    }
}

QString AvatarTestHost::SampleFile()
{
    return QStringLiteral(VELQUOR_SOURCE_DIR "/samples/sample-avatar.dae");
}
