#include "framework/asset/AssetAPI.h"
#include "framework/asset/IAsset.h"
#include "framework/scene/Entity.h"
#include "framework/scene/IAttribute.h"
#include "framework/scene/SceneAPI.h"
#include "platform/host/Scene.h"
#include "platform/render/EC_AnimationController.h"
#include "platform/render/EC_Mesh.h"
#include "platform/render/EC_Placeable.h"
#include "platform/asset/LocalAssetProvider.h"
#include "platform/render/OgreMaterialAsset.h"
#include "platform/render/OgreMeshAsset.h"
#include "plugin/VelquorComponents.h"
#include "tests/unit/avatar/AvatarTestHost.h"

#include <QFile>
#include <QTemporaryDir>

#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgrePose.h>
#include <OgreTechnique.h>

#include <gtest/gtest.h>

namespace
{
const QString meshName = "generated://" + QString(AvatarTestHost::SampleFile()).replace(".dae", ".mesh");
const QString skeletonName = "generated://" + QString(AvatarTestHost::SampleFile()).replace(".dae", ".skeleton");

class AvatarInstantiation : public ::testing::Test
{
protected:
    // Sets the avatar's reference and runs frames until its entity shows a mesh (or nothing is pending).
    boost::shared_ptr<EC_Mesh> SetUp(const QString& ref, EntityPtr* entityOut = nullptr)
    {
        EntityPtr entity;
        auto avatar = host.AddAvatar(&entity);
        avatars.push_back(avatar);
        avatar->appearanceRef.Set(AssetReference(ref), AttributeChange::Default);
        host.RunFrames([&] {
            auto mesh = entity->GetComponent<EC_Mesh>();
            return mesh && !mesh->meshRef.Get().ref.isEmpty();
        });
        if (entityOut)
            *entityOut = entity;
        return entity->GetComponent<EC_Mesh>();
    }

    // Counts the generated mesh assets created from now on.
    void CountMeshCreations()
    {
        QObject::connect(host.framework->Asset(), &AssetAPI::AssetCreated, [this](AssetPtr asset) {
            meshesCreated += asset->Type() == "OgreMesh" ? 1 : 0;
        });
    }

    // "local://NAME": a copy of the sample avatar and its texture in folder, served as its
    // own storage (its texture is a transfer and arrives a frame later); empty on failure.
    QString LocalCopyOfSample(const QTemporaryDir& folder, const QString& name)
    {
        const bool copied = QFile::copy(AvatarTestHost::SampleFile(), folder.filePath(name)) &&
                            QFile::copy(QString(AvatarTestHost::SampleFile()).replace(".dae", "-skin.png"),
                                        folder.filePath("sample-avatar-skin.png"));
        if (!copied)
            return QString();
        host.framework->Asset()->GetAssetProvider<LocalAssetProvider>()->AddStorageDirectory(folder.path(), name);
        return "local://" + name;
    }

    // Texture units of the materials the mesh component shows.
    int TextureUnits(const EC_Mesh& mesh)
    {
        int units = 0;
        const AssetReferenceList materials = mesh.meshMaterial.Get();
        for (int i = 0; i < materials.Size(); ++i)
        {
            auto material = boost::dynamic_pointer_cast<OgreMaterialAsset>(host.framework->Asset()->GetAsset(materials.At(i).ref));
            if (material && material->ogreMaterial)
                units += material->ogreMaterial->getTechnique(0)->getPass(0)->getNumTextureUnitStates();
        }
        return units;
    }

    AvatarTestHost host;
    std::vector<boost::shared_ptr<EC_VaroRarari>> avatars;
    int meshesCreated = 0;
};
} // namespace

TEST_F(AvatarInstantiation, ConversionAppliesGeneratedAssetsLocallyAndForgetsTheSource)
{
    QStringList sceneChanges;
    QObject::connect(host.scene.get(), &Scene::AttributeChanged,
                     [&](IComponent* component, IAttribute* attribute, AttributeChange::Type change) {
                         if (component->TypeName() == "EC_Mesh")
                             sceneChanges << attribute->Name() + "=" + QString::number(change);
                     });
    EntityPtr entity;
    auto mesh = SetUp(AvatarTestHost::SampleFile(), &entity);
    ASSERT_TRUE(mesh) << host.framework.Log().Lines().join("\n").toStdString();

    EXPECT_TRUE(entity->GetComponent<EC_Placeable>());
    EXPECT_TRUE(entity->GetComponent<EC_AnimationController>());
    EXPECT_EQ(mesh->Placeable(), entity->GetComponent<EC_Placeable>());
    EXPECT_EQ(mesh->meshRef.Get(), AssetReference(meshName, "OgreMesh"));
    EXPECT_EQ(mesh->skeletonRef.Get(), AssetReference(skeletonName, "OgreSkeleton"));
    EXPECT_EQ(mesh->nodeTransformation.Get(), Transform(float3(0, 0, 0), float3(0, 180, 0), float3(1, 1, 1)));
    const AssetReferenceList materials = mesh->meshMaterial.Get();
    EXPECT_EQ(materials.type, "OgreMaterial");
    ASSERT_EQ(materials.Size(), 3);
    for (int i = 0; i < materials.Size(); ++i)
    {
        EXPECT_TRUE(materials.At(i).ref.startsWith(meshName + ".")) << materials.At(i).ref.toStdString();
        EXPECT_EQ(materials.At(i).type, "OgreMaterial");
    }
    const QString local = QString::number(AttributeChange::LocalOnly);
    EXPECT_EQ(sceneChanges, QStringList({"Transform=" + local, "Mesh ref=" + local, "Skeleton ref=" + local,
                                         "Mesh materials=" + local}));

    // The component's own signal carries the same change type; an empty reference later
    // leaves the avatar as it is.
    QStringList componentChanges;
    QObject::connect(mesh.get(), &IComponent::AttributeChanged, [&](IAttribute* attribute, AttributeChange::Type change) {
        componentChanges << attribute->Name() + "=" + QString::number(change);
    });
    avatars.back()->appearanceRef.Set(AssetReference(""), AttributeChange::Default);
    host.RunFrames();
    EXPECT_EQ(mesh->meshRef.Get().ref, meshName);
    EXPECT_TRUE(componentChanges.isEmpty());
    avatars.back()->appearanceRef.Set(AssetReference(AvatarTestHost::SampleFile()), AttributeChange::Default);
    host.RunFrames([&] { return componentChanges.size() == 4; });
    EXPECT_EQ(componentChanges, QStringList({"Transform=" + local, "Mesh ref=" + local, "Skeleton ref=" + local,
                                             "Mesh materials=" + local}));

    EXPECT_FALSE(host.framework->Asset()->GetAsset(AvatarTestHost::SampleFile()));
    EXPECT_TRUE(QFile::exists(AvatarTestHost::SampleFile()));
    ASSERT_TRUE(host.module->HasColladaInformation(AvatarTestHost::SampleFile()));
    EXPECT_EQ(host.module->ColladaInformation(AvatarTestHost::SampleFile()).exporter, "Velquor sample generator 1.0");
    EXPECT_TRUE(host.framework.Log().LinesStartingWith("Error: ").isEmpty()) << host.framework.Log().Lines().join("\n").toStdString();
}

TEST_F(AvatarInstantiation, SecondAvatarOfAFileReusesTheConversionAndTheCache)
{
    auto first = SetUp(AvatarTestHost::SampleFile());
    ASSERT_TRUE(first);
    CountMeshCreations();
    host.framework.Log().Clear();

    auto second = SetUp(AvatarTestHost::SampleFile());
    ASSERT_TRUE(second);
    EXPECT_EQ(meshesCreated, 0);
    EXPECT_TRUE(host.framework.Log().LinesStartingWith("Warning: ").isEmpty()) << host.framework.Log().Lines().join("\n").toStdString();
    EXPECT_EQ(second->meshRef.Get(), first->meshRef.Get());
    EXPECT_EQ(second->nodeTransformation.Get(), first->nodeTransformation.Get());
    EXPECT_EQ(second->meshMaterial.Get(), first->meshMaterial.Get());
    EXPECT_FALSE(host.framework->Asset()->GetAsset(AvatarTestHost::SampleFile()));
}

TEST_F(AvatarInstantiation, ReuseAfterTheCacheWasEmptiedAppliesNoMetadata)
{
    ASSERT_TRUE(SetUp(AvatarTestHost::SampleFile()));
    QMetaObject::invokeMethod(host.module, "OnDisconnected", Qt::DirectConnection);
    host.framework.Log().Clear();

    auto bare = SetUp(AvatarTestHost::SampleFile());
    ASSERT_TRUE(bare);
    EXPECT_EQ(host.framework.Log().LinesStartingWith("Warning: "),
              QStringList({"Warning: VaroRarari: Mesh and Skeleton assets already loaded but could not find materials: " +
                           AvatarTestHost::SampleFile()}));
    EXPECT_EQ(bare->nodeTransformation.Get(), Transform());
    EXPECT_TRUE(bare->meshMaterial.Get().IsEmpty());

    // The default record is not cached as the file's: a third avatar warns the same way.
    EXPECT_FALSE(host.module->HasColladaInformation(AvatarTestHost::SampleFile()));
    host.framework.Log().Clear();
    auto third = SetUp(AvatarTestHost::SampleFile());
    ASSERT_TRUE(third);
    EXPECT_EQ(host.framework.Log().LinesStartingWith("Warning: ").size(), 1);
    EXPECT_TRUE(third->meshMaterial.Get().IsEmpty());
}

TEST_F(AvatarInstantiation, DeliveriesDuringAConversionOfTheSameSourceWaitForItsRecord)
{
    // A second avatar set up in the same frames, and the same reference written twice while
    // the conversion waits for its texture (a "local://" model's texture is a transfer, so
    // it arrives in a later frame): both must end with the conversion's own record.
    struct Case
    {
        const char* name;
        int avatarCount;
        bool writeAgainWhileConverting;
    };
    const Case cases[] = {{"two avatars at once", 2, false}, {"one reference written twice", 1, true}};
    CountMeshCreations();
    int caseNumber = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString file = LocalCopyOfSample(folder, QString("avatar-%1.dae").arg(++caseNumber));
        ASSERT_FALSE(file.isEmpty());
        host.framework.Log().Clear();
        meshesCreated = 0;

        std::vector<EntityPtr> entities(c.avatarCount);
        std::vector<boost::shared_ptr<EC_VaroRarari>> group;
        for (EntityPtr& entity : entities)
            group.push_back(host.AddAvatar(&entity));
        for (auto& avatar : group)
            avatar->appearanceRef.Set(AssetReference(file), AttributeChange::Default);
        if (c.writeAgainWhileConverting)
        {
            host.RunFrames([&] { return host.module->Conversions()->IsRunning(file); });
            ASSERT_TRUE(host.module->Conversions()->IsRunning(file));
            group.front()->appearanceRef.Set(AssetReference(file), AttributeChange::Default);
        }
        auto allShown = [&] {
            for (const EntityPtr& entity : entities)
            {
                auto mesh = entity->GetComponent<EC_Mesh>();
                if (!mesh || mesh->meshMaterial.Get().IsEmpty())
                    return false;
            }
            return true;
        };
        host.RunFrames(allShown);
        host.RunFrames();
        ASSERT_TRUE(allShown()) << host.framework.Log().Lines().join("\n").toStdString();

        EXPECT_EQ(meshesCreated, 1);
        EXPECT_TRUE(host.framework.Log().LinesStartingWith("Warning: ").isEmpty())
            << host.framework.Log().Lines().join("\n").toStdString();
        EXPECT_EQ(host.module->ColladaInformation(file).exporter, "Velquor sample generator 1.0");
        EXPECT_FALSE(host.module->Conversions()->IsRunning(file));
        for (const EntityPtr& entity : entities)
        {
            auto mesh = entity->GetComponent<EC_Mesh>();
            EXPECT_EQ(mesh->nodeTransformation.Get(), Transform(float3(0, 0, 0), float3(0, 180, 0), float3(1, 1, 1)));
            EXPECT_EQ(mesh->meshMaterial.Get().Size(), 3);
            EXPECT_GT(TextureUnits(*mesh), 0);
        }
        EXPECT_FALSE(host.framework->Asset()->GetAsset(file));
    }
}

TEST_F(AvatarInstantiation, AvatarsWaitingForAnAbandonedConversionConvertAfreshWithTheRealRecord)
{
    // The converting avatar stops before its texture arrives. The first waiting avatar must
    // convert again (the abandoned assets are unfinished), the second waits for that one;
    // both end with the file's record and textures, without a warning.
    enum class Stop { Destroyed, SwitchedToAnotherFile, DestroyedAfterItsReferenceWasWrittenAgain };
    struct Case
    {
        const char* name;
        Stop stop;
    };
    const Case cases[] = {{"converting avatar destroyed", Stop::Destroyed},
                          {"converting avatar switched to another file", Stop::SwitchedToAnotherFile},
                          {"converting avatar destroyed while waiting for itself",
                           Stop::DestroyedAfterItsReferenceWasWrittenAgain}};
    int caseNumber = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString file = LocalCopyOfSample(folder, QString("abandoned-%1.dae").arg(++caseNumber));
        ASSERT_FALSE(file.isEmpty());
        const QString sourceMesh = "generated://" + QString(file).mid(8).replace(".dae", ".mesh");
        int sourceMeshesCreated = 0;
        QMetaObject::Connection counting =
            QObject::connect(host.framework->Asset(), &AssetAPI::AssetCreated, [&](AssetPtr asset) {
                sourceMeshesCreated += asset->Name() == sourceMesh ? 1 : 0;
            });
        host.framework.Log().Clear();

        EntityPtr converterEntity;
        auto converter = host.AddAvatar(&converterEntity);
        converter->appearanceRef.Set(AssetReference(file), AttributeChange::Default);
        host.RunFrames([&] { return host.module->Conversions()->IsRunning(file); });
        ASSERT_TRUE(host.module->Conversions()->IsRunning(file));
        AssetPtr source = host.framework->Asset()->GetAsset(file);
        ASSERT_TRUE(source);
        // Waiting for itself, it is woken first when its own conversion ends.
        if (c.stop == Stop::DestroyedAfterItsReferenceWasWrittenAgain)
            AvatarTestHost::DeliverLoaded(*converter, source);
        std::vector<EntityPtr> waiters(2);
        for (EntityPtr& entity : waiters)
            AvatarTestHost::DeliverLoaded(*host.AddAvatar(&entity), source);

        if (c.stop == Stop::SwitchedToAnotherFile)
        {
            AvatarTestHost::DeliverLoaded(*converter, host.BinaryAsset(AvatarTestHost::SampleFile(), AvatarTestHost::SampleFile()));
        }
        else
        {
            converterEntity->RemoveComponent(converter);
            converter.reset();
        }
        // The first waiting avatar has started its own conversion, which waits for its texture.
        EXPECT_TRUE(host.module->Conversions()->IsRunning(file));

        auto shown = [](const EntityPtr& entity) {
            auto mesh = entity->GetComponent<EC_Mesh>();
            return mesh && !mesh->meshMaterial.Get().IsEmpty();
        };
        host.RunFrames([&] { return shown(waiters[0]) && shown(waiters[1]); });
        host.RunFrames();
        for (const EntityPtr& entity : waiters)
        {
            ASSERT_TRUE(shown(entity)) << host.framework.Log().Lines().join("\n").toStdString();
            auto mesh = entity->GetComponent<EC_Mesh>();
            EXPECT_EQ(mesh->meshRef.Get().ref, sourceMesh);
            EXPECT_EQ(mesh->nodeTransformation.Get(), Transform(float3(0, 0, 0), float3(0, 180, 0), float3(1, 1, 1)));
            EXPECT_EQ(mesh->meshMaterial.Get().Size(), 3);
            EXPECT_GT(TextureUnits(*mesh), 0);
        }
        EXPECT_EQ(sourceMeshesCreated, 2);
        EXPECT_TRUE(host.framework.Log().LinesStartingWith("Warning: ").isEmpty())
            << host.framework.Log().Lines().join("\n").toStdString();
        EXPECT_TRUE(host.framework.Log().LinesStartingWith("Error: ").isEmpty())
            << host.framework.Log().Lines().join("\n").toStdString();
        EXPECT_EQ(host.module->ColladaInformation(file).exporter, "Velquor sample generator 1.0");
        EXPECT_FALSE(host.module->Conversions()->IsRunning(file));
        EXPECT_FALSE(host.framework->Asset()->GetAsset(file));
        if (c.stop == Stop::SwitchedToAnotherFile)
        {
            EXPECT_EQ(converterEntity->GetComponent<EC_Mesh>()->meshRef.Get().ref, meshName);
        }
        QObject::disconnect(counting);
    }
}

TEST_F(AvatarInstantiation, MaterialListKeepsSubmeshIndexesWithEmptyGaps)
{
    ASSERT_TRUE(SetUp(AvatarTestHost::SampleFile()));
    QMetaObject::invokeMethod(host.module, "OnDisconnected", Qt::DirectConnection);
    ColladaInfo info;
    info.materials[2] = "m2";
    info.materials[0] = "m0";
    info.transform.pos = float3(1, 2, 3);
    host.module->AddColladaInformation(AvatarTestHost::SampleFile(), info);

    auto mesh = SetUp(AvatarTestHost::SampleFile());
    ASSERT_TRUE(mesh);
    const AssetReferenceList materials = mesh->meshMaterial.Get();
    ASSERT_EQ(materials.Size(), 3);
    EXPECT_EQ(materials.At(0), AssetReference("m0", "OgreMaterial"));
    EXPECT_EQ(materials.At(1), AssetReference());
    EXPECT_EQ(materials.At(2), AssetReference("m2", "OgreMaterial"));
    EXPECT_EQ(mesh->nodeTransformation.Get().pos, float3(1, 2, 3));
}

TEST_F(AvatarInstantiation, OneMissingGeneratedAssetIsConvertedAgainOverTheOther)
{
    struct Case
    {
        QString forget;
        QString warning;
    };
    const Case cases[] = {
        {skeletonName, "Warning: VaroRarari: Mesh already imported once, overwriting current: " + meshName},
        {meshName, "Warning: VaroRarari: Skeleton already imported once, overwriting current: " + skeletonName},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(SetUp(AvatarTestHost::SampleFile()));
        host.framework->Asset()->ForgetAsset(c.forget, false);
        host.framework.Log().Clear();
        CountMeshCreations();
        meshesCreated = 0;
        auto mesh = SetUp(AvatarTestHost::SampleFile());
        ASSERT_TRUE(mesh);
        EXPECT_TRUE(host.framework.Log().Contains(c.warning)) << host.framework.Log().Lines().join("\n").toStdString();
        EXPECT_TRUE(host.framework->Asset()->GetAsset(meshName));
        EXPECT_TRUE(host.framework->Asset()->GetAsset(skeletonName));
    }
}

TEST_F(AvatarInstantiation, FailedImportIsLoggedAndLeavesTheSourceLoaded)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("broken.dae");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("these bytes are no model at all");
    out.close();

    EntityPtr entity;
    auto avatar = host.AddAvatar(&entity);
    AssetPtr source = host.BinaryAsset(file, file);
    AvatarTestHost::DeliverLoaded(*avatar, source);
    EXPECT_TRUE(host.framework.Log().Contains("Error: VaroRarari: Internal Assimp importer error."))
        << host.framework.Log().Lines().join("\n").toStdString();
    EXPECT_EQ(host.framework->Asset()->GetAsset(file), source);
    EXPECT_FALSE(entity->GetComponent<EC_Mesh>());

    // The failed conversion leaves no generated assets behind: a new delivery converts again
    // (rather than reusing empty assets) and fails the same way.
    EXPECT_FALSE(host.framework->Asset()->GetAsset("generated://" + QString(file).replace(".dae", ".mesh")));
    EXPECT_FALSE(host.framework->Asset()->GetAsset("generated://" + QString(file).replace(".dae", ".skeleton")));
    host.framework.Log().Clear();
    AvatarTestHost::DeliverLoaded(*avatar, source);
    EXPECT_TRUE(host.framework.Log().Contains("Error: VaroRarari: Internal Assimp importer error."));
    EXPECT_TRUE(host.framework.Log().LinesStartingWith("Warning: ").isEmpty()) << host.framework.Log().Lines().join("\n").toStdString();

    // Once the file is fixed, the next delivery converts it.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::copy(AvatarTestHost::SampleFile(), file));
    QFile::copy(QString(AvatarTestHost::SampleFile()).replace(".dae", "-skin.png"), folder.filePath("sample-avatar-skin.png"));
    AvatarTestHost::DeliverLoaded(*avatar, host.BinaryAsset(file, file));
    host.RunFrames([&] { return bool(entity->GetComponent<EC_Mesh>()); });
    ASSERT_TRUE(entity->GetComponent<EC_Mesh>()) << host.framework.Log().Lines().join("\n").toStdString();
}

TEST_F(AvatarInstantiation, RejectedAssetsAreForgotten)
{
    auto avatar = host.AddAvatar();
    AssetPtr text = host.BinaryAsset("local://notes.txt", AvatarTestHost::SampleFile());
    AvatarTestHost::DeliverLoaded(*avatar, text);
    EXPECT_EQ(host.framework.Log().Lines(),
              QStringList({"Warning: VaroRarari: Avatar appearance ref is not a Collada file: local://notes.txt"}));
    EXPECT_FALSE(host.framework->Asset()->GetAsset("local://notes.txt"));

    host.framework.Log().Clear();
    AssetPtr material = host.framework->Asset()->CreateNewAsset("OgreMaterial", "local://fake.dae");
    ASSERT_TRUE(material);
    AvatarTestHost::DeliverLoaded(*avatar, material);
    EXPECT_EQ(host.framework.Log().Lines(), QStringList({"Error: VaroRarari: Loaded asset is not type of BinaryAsset!"}));
    EXPECT_FALSE(host.framework->Asset()->GetAsset("local://fake.dae"));
}

TEST_F(AvatarInstantiation, ComponentWithoutEntityCachesAndForgetsOnly)
{
    ComponentPtr loose = host.framework->Scene()->CreateComponentByName(host.scene.get(), "EC_VaroRarari");
    auto avatar = boost::dynamic_pointer_cast<EC_VaroRarari>(loose);
    ASSERT_TRUE(avatar);
    AvatarTestHost::DeliverLoaded(*avatar, host.BinaryAsset(AvatarTestHost::SampleFile(), AvatarTestHost::SampleFile()));
    host.RunFrames([&] { return host.module->HasColladaInformation(AvatarTestHost::SampleFile()); });
    EXPECT_TRUE(host.module->HasColladaInformation(AvatarTestHost::SampleFile()));
    EXPECT_FALSE(host.framework->Asset()->GetAsset(AvatarTestHost::SampleFile()));
}

TEST_F(AvatarInstantiation, AnEmptyModelFileReachesTheImporter)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("empty.dae");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();

    EntityPtr entity;
    auto avatar = host.AddAvatar(&entity);
    avatar->appearanceRef.Set(AssetReference(file), AttributeChange::Default);
    host.RunFrames();
    const QStringList errors = host.framework.Log().LinesStartingWith("Error: ");
    EXPECT_TRUE(errors.filter("AssetAPI").isEmpty()) << errors.join("\n").toStdString();
    EXPECT_TRUE(errors.filter("[VelquorVadaRuravIzizod]").size() > 0) << errors.join("\n").toStdString();
    EXPECT_TRUE(host.framework.Log().Contains("Error: VaroRarari: Internal Assimp importer error."));
    EXPECT_FALSE(entity->GetComponent<EC_Mesh>());
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(AvatarInstantiation, AnAvatarWithShapeKeysKeepsItsPosesOnItsEntity)
{
    const QString model = QStringLiteral(VELQUOR_FIXTURES_DIR "/morph_chain.dae");
    auto mesh = SetUp(model);
    ASSERT_TRUE(mesh) << host.framework.Log().Lines().join("\n").toStdString();
    auto asset = boost::dynamic_pointer_cast<OgreMeshAsset>(host.framework->Asset()->GetAsset(mesh->meshRef.Get().ref));
    ASSERT_TRUE(asset && asset->ogreMesh);
    QStringList poses;
    for (const Ogre::Pose* pose : asset->ogreMesh->getPoseList())
        poses << QString::fromStdString(pose->getName());
    EXPECT_EQ(poses, QStringList({"Wide", "Strip-lean"}));
    EXPECT_TRUE(asset->ogreMesh->hasAnimation("animation"));
}
