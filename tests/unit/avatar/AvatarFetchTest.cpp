#include "framework/asset/AssetAPI.h"
#include "framework/asset/IAssetTransfer.h"
#include "framework/scene/Entity.h"
#include "tests/unit/avatar/AvatarTestHost.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// The requests in progress, as "reference (type)".
QStringList Requests(AssetAPI* assetApi)
{
    QStringList requests;
    for (const auto& entry : assetApi->CurrentTransfers())
        requests << entry.second->SourceUrl() + " (" + entry.second->AssetType() + ")";
    return requests;
}
} // namespace

TEST(AvatarComponent, TypeAttributeAndMetaObject)
{
    AvatarTestHost host;
    auto avatar = host.AddAvatar();
    ASSERT_TRUE(avatar);
    EXPECT_EQ(EC_VaroRarari::TypeNameStatic(), "EC_VaroRarari");
    EXPECT_EQ(avatar->TypeName(), "EC_VaroRarari");
    EXPECT_EQ(avatar->TypeId(), 500u);
    ASSERT_EQ(avatar->Attributes().size(), 1u);
    EXPECT_EQ(avatar->Attributes()[0], &avatar->appearanceRef);
    EXPECT_EQ(avatar->appearanceRef.Name(), "Appearance ref");
    EXPECT_EQ(avatar->appearanceRef.Get(), AssetReference("", "Binary"));

    const QMetaObject& meta = EC_VaroRarari::staticMetaObject;
    EXPECT_STREQ(meta.className(), "EC_VaroRarari");
    QStringList names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        names << QString::fromLatin1(meta.method(i).methodSignature());
    EXPECT_EQ(names, QStringList({"OnAvatarAppearanceLoaded(AssetPtr)", "OnAvatarAppearanceFailed(IAssetTransfer*,QString)",
                                  "OnImportCompleted(ColladaInfo)"}));

    // The property writes through the attribute, which keeps its type.
    ASSERT_TRUE(avatar->setProperty("appearanceRef", QVariant::fromValue(AssetReference("local://x.mesh", "OgreMesh"))));
    EXPECT_EQ(avatar->property("appearanceRef").value<AssetReference>(), AssetReference("local://x.mesh", "Binary"));
}

TEST(AvatarComponent, TrimmedColladaReferenceIsRequestedAsBinary)
{
    AvatarTestHost host;
    QTemporaryDir folder;
    const QString file = folder.filePath("Upper.DAE");
    ASSERT_TRUE(QFile::copy(AvatarTestHost::SampleFile(), file));
    auto avatar = host.AddAvatar();
    avatar->appearanceRef.Set(AssetReference("  " + file + "\t "), AttributeChange::Default);
    EXPECT_EQ(Requests(host.framework->Asset()), QStringList({file + " (Binary)"}));
}

TEST(AvatarComponent, NonColladaBlankAndHeadlessReferencesRequestNothing)
{
    AvatarTestHost host;
    auto avatar = host.AddAvatar();
    avatar->appearanceRef.Set(AssetReference("  local://avatar.mesh "), AttributeChange::Default);
    EXPECT_EQ(host.framework.Log().Lines(), QStringList({"Warning: VaroRarari: Avatar appearance ref is not a Collada file: local://avatar.mesh"}));
    host.framework.Log().Clear();
    avatar->appearanceRef.Set(AssetReference("   "), AttributeChange::Default);
    EXPECT_TRUE(host.framework.Log().Lines().isEmpty());
    EXPECT_FALSE(host.framework->Asset()->HasPendingTransfers());

    AvatarTestHost headless(true);
    auto inert = headless.AddAvatar();
    int notifications = 0;
    QObject::connect(inert.get(), &IComponent::AttributeChanged, [&] { ++notifications; });
    inert->appearanceRef.Set(AssetReference(AvatarTestHost::SampleFile()), AttributeChange::Default);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(inert->appearanceRef.Get().ref, AvatarTestHost::SampleFile());
    EXPECT_FALSE(headless.framework->Asset()->HasPendingTransfers());
}

TEST(AvatarComponent, FetchFailureWarnsAndChangesNothing)
{
    AvatarTestHost host;
    EntityPtr entity;
    auto avatar = host.AddAvatar(&entity);
    QMetaObject::invokeMethod(avatar.get(), "OnAvatarAppearanceFailed", Qt::DirectConnection,
                              Q_ARG(IAssetTransfer*, nullptr), Q_ARG(QString, "gone"));
    EXPECT_EQ(host.framework.Log().Lines(), QStringList({"Warning: VaroRarari: Cannot instantiate avatar, source asset could not be loaded"}));
    EXPECT_EQ(entity->Components().size(), 1u);
}
