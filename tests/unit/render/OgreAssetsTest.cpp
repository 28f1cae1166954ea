// The Ogre resource asset types: what they hold, reading and writing through Ogre's
// serializers, bad bytes, unloading, and their registration by the rendering module.
#include "framework/asset/AssetAPI.h"
#include "framework/asset/AssetRefParsing.h"
#include "framework/asset/IAssetTransfer.h"
#include "platform/render/OgreAssetSupport.h"
#include "platform/render/OgreMaterialAsset.h"
#include "platform/render/OgreMeshAsset.h"
#include "platform/render/OgreRenderingModule.h"
#include "platform/render/OgreSkeletonAsset.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreBone.h>
#include <OgreHardwareBufferManager.h>
#include <OgreKeyFrame.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgrePass.h>
#include <OgreSkeletonManager.h>
#include <OgreSubMesh.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <QFile>
#include <QTemporaryDir>
#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

namespace
{
// Ogre's default resource group; the lookups below expect the assets' resources in it.
const char* const Group = "General";

// One triangle in one submesh, with bounds.
Ogre::MeshPtr MakeTriangleMesh(const std::string& name)
{
    // The mesh is entered in Ogre's mesh manager under this name, so a name must be free before it
    // is used and is given back by unloading.
    Ogre::MeshPtr mesh = OgreAssetSupport::NewManualMesh(name);
    Ogre::SubMesh* subMesh = mesh->createSubMesh("triangle");
    // The submesh carries its own vertices and takes ownership of the VertexData created next.
    subMesh->useSharedVertices = false;
    subMesh->vertexData = new Ogre::VertexData();
    subMesh->vertexData->vertexCount = 3;
    subMesh->vertexData->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    Ogre::HardwareBufferManager& buffers = Ogre::HardwareBufferManager::getSingleton();
    // Each vertex is three floats, 12 bytes, and there are three of them, which matches the 36
    // bytes of the array below.
    Ogre::HardwareVertexBufferSharedPtr vertices =
        buffers.createVertexBuffer(12, 3, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    vertices->writeData(0, sizeof positions, positions, true);
    // Binding 0 is the source that the position element was declared with; the two numbers have to
    // agree.
    subMesh->vertexData->vertexBufferBinding->setBinding(0, vertices);
    Ogre::HardwareIndexBufferSharedPtr indices =
        buffers.createIndexBuffer(Ogre::HardwareIndexBuffer::IT_16BIT, 3, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    // Two-byte values to match the buffer's 16-bit index type, 6 bytes in all.
    const Ogre::uint16 triangle[] = {0, 1, 2};
    indices->writeData(0, sizeof triangle, triangle, true);
    subMesh->indexData->indexBuffer = indices;
    subMesh->indexData->indexCount = 3;
    // Ogre does not work out bounds from the buffers here, so they are set by hand. Without
    // padding the box stays exact, and the round trip can compare it for equality.
    mesh->_setBounds(Ogre::AxisAlignedBox(0, 0, 0, 1, 1, 0), false);
    mesh->_setBoundingSphereRadius(0.75f);
    return mesh;
}

// Two bones, the second below the first, and an animation of the second.
Ogre::SkeletonPtr MakeSkeleton(const std::string& name)
{
    Ogre::SkeletonPtr skeleton = OgreAssetSupport::NewManualSkeleton(name);
    Ogre::Bone* root = skeleton->createBone("Root", 0);
    Ogre::Bone* arm = skeleton->createBone("Arm", 1);
    // Relative to the parent once the bone is attached: one unit above the root.
    arm->setPosition(0, 1, 0);
    root->addChild(arm);
    Ogre::Animation* wave = skeleton->createAnimation("Wave", 2.0f);
    // The track carries the handle of the bone it moves, 1 for the arm, and is looked up by that
    // number after loading.
    Ogre::NodeAnimationTrack* track = wave->createNodeTrack(1, arm);
    track->createNodeKeyFrame(0.0f);
    // The last key lies at the animation's full length of 2 seconds, and its offset is relative to
    // the binding pose.
    track->createNodeKeyFrame(2.0f)->setTranslate(Ogre::Vector3(0, 0, 3));
    // Comes after the bones have been placed, because it takes their current positions as the rest
    // pose.
    skeleton->setBindingPose();
    return skeleton;
}

class OgreAssetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureOgreStarted();
        // Registering the module makes the Ogre asset types known to this test's framework, so it
        // has to happen before Create is used.
        framework->RegisterModule(new OgreRenderingModule);
    }

    template <class T>
    boost::shared_ptr<T> Create(const QString& type, const QString& name)
    {
        // Gives null when no asset was created and also when it is of another class than T.
        return boost::dynamic_pointer_cast<T>(framework->Asset()->CreateNewAsset(type, name));
    }

    QString Path(const QString& file) const { return directory.filePath(file); }

    TestFramework framework;
    QTemporaryDir directory;
};
} // namespace

TEST_F(OgreAssetsTest, RenderingModuleRegistersTheTypes)
{
    EXPECT_TRUE(framework->GetModule<OgreRenderingModule>());
    EXPECT_EQ(framework->GetModule<OgreRenderingModule>()->Name(), "OgreRenderingModule");
    AssetAPI* assets = framework->Asset();
    // These refs differ in nothing but the suffix, so the suffix alone decides the type.
    EXPECT_EQ(assets->GetResourceTypeFromAssetRef("local://a.mesh"), "OgreMesh");
    EXPECT_EQ(assets->GetResourceTypeFromAssetRef("local://a.skeleton"), "OgreSkeleton");
    EXPECT_EQ(assets->GetResourceTypeFromAssetRef("local://a.material"), "OgreMaterial");
    EXPECT_EQ(assets->GetResourceTypeFromAssetRef("local://a.png"), "Texture");
    // The cast checks that the type name leads to the right class, not merely to some asset.
    EXPECT_TRUE(boost::dynamic_pointer_cast<OgreMeshAsset>(assets->CreateNewAsset("OgreMesh", "generated://m.mesh")));
    EXPECT_TRUE(boost::dynamic_pointer_cast<OgreSkeletonAsset>(assets->CreateNewAsset("OgreSkeleton", "generated://m.skeleton")));
    EXPECT_TRUE(boost::dynamic_pointer_cast<OgreMaterialAsset>(assets->CreateNewAsset("OgreMaterial", "generated://m.material")));
}

TEST_F(OgreAssetsTest, LoadedWhileHoldingAResource)
{
    auto mesh = Create<OgreMeshAsset>("OgreMesh", "generated://held.mesh");
    ASSERT_TRUE(mesh);
    EXPECT_FALSE(mesh->IsLoaded());
    // Assigning the resource is enough: the asset counts as loaded while it holds one, whether or
    // not it was read from a file.
    mesh->ogreMesh = MakeTriangleMesh("held-mesh");
    EXPECT_TRUE(mesh->IsLoaded());
    // Unloading takes the resource out of its manager, so that the name is free again.
    mesh->Unload();
    EXPECT_FALSE(mesh->IsLoaded());
    EXPECT_FALSE(Ogre::MeshManager::getSingleton().resourceExists("held-mesh", Group));
}

TEST_F(OgreAssetsTest, MeshRoundTripThroughItsFile)
{
    auto source = Create<OgreMeshAsset>("OgreMesh", "generated://source.mesh");
    source->ogreMesh = MakeTriangleMesh("mesh-source");
    ASSERT_TRUE(source->SaveToFile(Path("triangle.mesh")));

    auto copy = Create<OgreMeshAsset>("OgreMesh", "local://triangle copy.mesh");
    ASSERT_TRUE(copy->LoadFromFile(Path("triangle.mesh")));
    ASSERT_TRUE(copy->IsLoaded());
    // Lookups go through OgreResourceName and not the asset's ref, as the two need not be the same
    // text.
    EXPECT_EQ(copy->ogreMesh->getName(), copy->OgreResourceName());
    EXPECT_EQ(Ogre::MeshManager::getSingleton().getByName(copy->OgreResourceName(), Group), copy->ogreMesh);
    ASSERT_EQ(copy->ogreMesh->getNumSubMeshes(), 1u);
    EXPECT_EQ(copy->ogreMesh->getSubMesh(0)->vertexData->vertexCount, 3u);
    EXPECT_EQ(copy->ogreMesh->getSubMesh(0)->indexData->indexCount, 3u);
    // Exact equality works because the box was set without padding and holds only zeros and ones.
    EXPECT_EQ(copy->ogreMesh->getBounds(), Ogre::AxisAlignedBox(0, 0, 0, 1, 1, 0));

    // Loading again replaces the mesh under the same name.
    const Ogre::MeshPtr first = copy->ogreMesh;
    ASSERT_TRUE(copy->LoadFromFile(Path("triangle.mesh")));
    // The first pointer still holds the old mesh, so its address cannot be reused and the
    // comparison proves that a new mesh was made.
    EXPECT_NE(copy->ogreMesh, first);
    EXPECT_EQ(Ogre::MeshManager::getSingleton().getByName(copy->OgreResourceName(), Group), copy->ogreMesh);
    // The managers are shared by the whole process; unloading frees the names for whatever runs
    // later.
    source->Unload();
    copy->Unload();
}

TEST_F(OgreAssetsTest, SkeletonRoundTripThroughItsFile)
{
    auto source = Create<OgreSkeletonAsset>("OgreSkeleton", "generated://source.skeleton");
    source->ogreSkeleton = MakeSkeleton("skeleton-source");
    ASSERT_TRUE(source->SaveToFile(Path("arm.skeleton")));

    // Requested like any asset: the suffix gives the type, the local provider the bytes.
    AssetTransferPtr transfer = framework->Asset()->RequestAsset(Path("arm.skeleton"));
    ASSERT_TRUE(transfer);
    AssetPtr loaded;
    // The transfer is completed by a later Update and not by the request itself, so connecting now
    // still catches the signal.
    QObject::connect(transfer.get(), &IAssetTransfer::Succeeded, [&](AssetPtr asset) { loaded = asset; });
    // Runs frames until the asset arrives, but at most five, so a transfer that never succeeds
    // fails the assertion below instead of hanging the test.
    for (int frame = 0; frame < 5 && !loaded; ++frame)
        framework->Asset()->Update(0.0);
    auto copy = boost::dynamic_pointer_cast<OgreSkeletonAsset>(loaded);
    // The pointer is tested first, so an asset that never came or is of the wrong class is not
    // dereferenced.
    ASSERT_TRUE(copy && copy->IsLoaded());
    const Ogre::SkeletonPtr skeleton = copy->ogreSkeleton;
    EXPECT_EQ(skeleton->getName(), copy->OgreResourceName());
    ASSERT_EQ(skeleton->getNumBones(), 2u);
    EXPECT_EQ(skeleton->getBone(1)->getName(), "Arm");
    EXPECT_EQ(skeleton->getBone("Arm")->getParent(), skeleton->getBone("Root"));
    ASSERT_TRUE(skeleton->hasAnimation("Wave"));
    EXPECT_FLOAT_EQ(skeleton->getAnimation("Wave")->getLength(), 2.0f);
    // The argument is the arm's bone handle, not a position in a list of tracks; the key frame
    // index two lines below does count from zero.
    const Ogre::NodeAnimationTrack* track = skeleton->getAnimation("Wave")->getNodeTrack(1);
    ASSERT_EQ(track->getNumKeyFrames(), 2u);
    EXPECT_EQ(track->getNodeKeyFrame(1)->getTranslate(), Ogre::Vector3(0, 0, 3));
    source->Unload();
    // Forgetting has to unload the asset too: the test still holds pointers to the asset and its
    // skeleton, so their destruction cannot be what frees the name.
    framework->Asset()->ForgetAsset(loaded, false);
    EXPECT_FALSE(Ogre::SkeletonManager::getSingleton().resourceExists(copy->OgreResourceName(), Group));
}

TEST_F(OgreAssetsTest, MeshAndSkeletonReadFromBytesFreeTheirContentsOnceDropped)
{
    auto sourceMesh = Create<OgreMeshAsset>("OgreMesh", "generated://freed-source.mesh");
    sourceMesh->ogreMesh = MakeTriangleMesh("freed-mesh-source");
    ASSERT_TRUE(sourceMesh->SaveToFile(Path("freed.mesh")));
    auto sourceSkeleton = Create<OgreSkeletonAsset>("OgreSkeleton", "generated://freed-source.skeleton");
    sourceSkeleton->ogreSkeleton = MakeSkeleton("freed-skeleton-source");
    ASSERT_TRUE(sourceSkeleton->SaveToFile(Path("freed.skeleton")));

    // Declared before the two assets that are loaded below and so destroyed after them, as a
    // listener must outlive the resources that call it.
    UnloadCounter counter;
    auto mesh = Create<OgreMeshAsset>("OgreMesh", "local://freed.mesh");
    auto skeleton = Create<OgreSkeletonAsset>("OgreSkeleton", "local://freed.skeleton");
    ASSERT_TRUE(mesh->LoadFromFile(Path("freed.mesh")));
    ASSERT_TRUE(skeleton->LoadFromFile(Path("freed.skeleton")));
    // Added after loading, so that only what Unload causes from here on is counted.
    mesh->ogreMesh->addListener(&counter);
    skeleton->ogreSkeleton->addListener(&counter);
    mesh->Unload();
    skeleton->Unload();
    // One unload for the mesh and one for the skeleton. Taking a resource out of its manager would
    // free the name, but this shows that the contents are released as well.
    EXPECT_EQ(counter.unloads, 2);
    sourceMesh->Unload();
    sourceSkeleton->Unload();
}

TEST_F(OgreAssetsTest, MaterialRoundTripTakesTheAssetsName)
{
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create("material-source", Group);
    material->setAmbient(0.25f, 0.5f, 0.75f);
    // Differs from Ogre's default culling, so finding it again after loading proves that it was
    // written and read.
    material->setCullingMode(Ogre::CULL_NONE);
    auto source = Create<OgreMaterialAsset>("OgreMaterial", "generated://source.material");
    source->ogreMaterial = material;
    ASSERT_TRUE(source->SaveToFile(Path("skin.material")));

    auto copy = Create<OgreMaterialAsset>("OgreMaterial", "local://skin.material");
    ASSERT_TRUE(copy->LoadFromFile(Path("skin.material")));
    ASSERT_TRUE(copy->IsLoaded());
    // The script was saved from a material called "material-source"; the loaded one must go by the
    // asset's name instead.
    EXPECT_EQ(copy->ogreMaterial->getName(), copy->OgreResourceName());
    const Ogre::Pass* pass = copy->ogreMaterial->getTechnique(0)->getPass(0);
    // Quarters have an exact binary form and a short decimal one, so they survive the text script
    // unchanged and can be compared for equality.
    EXPECT_EQ(pass->getAmbient(), Ogre::ColourValue(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(pass->getCullingMode(), Ogre::CULL_NONE);
    // A good round trip is silent: not even a warning may be logged.
    EXPECT_TRUE(framework.Log().Lines().isEmpty()) << framework.Log().Lines().join('\n').toStdString();
    source->Unload();
    copy->Unload();
    EXPECT_FALSE(Ogre::MaterialManager::getSingleton().resourceExists(copy->OgreResourceName(), Group));
}

TEST_F(OgreAssetsTest, MaterialScriptsWithSeveralMaterialsOrFaults)
{
    const QByteArray script = "// two materials\n"
                              "material First { technique { pass { ambient 1 0 0 } } }\n"
                              "material Second { technique { pass { ambient 0 1 0 } } }\n";
    auto asset = Create<OgreMaterialAsset>("OgreMaterial", "local://pair.material");
    // The first material in the script becomes the asset's own and takes its name, so nothing
    // called "First" may remain. The second keeps its own name in the manager.
    ASSERT_TRUE(asset->LoadFromFileData(reinterpret_cast<const u8*>(script.data()), script.size()));
    EXPECT_EQ(asset->ogreMaterial->getName(), asset->OgreResourceName());
    EXPECT_EQ(asset->ogreMaterial->getTechnique(0)->getPass(0)->getAmbient(), Ogre::ColourValue(1, 0, 0));
    EXPECT_TRUE(Ogre::MaterialManager::getSingleton().resourceExists("Second", Group));
    EXPECT_FALSE(Ogre::MaterialManager::getSingleton().resourceExists("First", Group));
    // The asset does not hold the second material, so unloading the asset would leave it behind;
    // it is removed by hand.
    Ogre::MaterialManager::getSingleton().remove("Second", Group);

    // A fault inside a material: what Ogre understood stays, with a warning.
    const QByteArray faulty = "material Odd { technique { pass { ambient 1 0 0\n no_such_thing 4 } } }\n";
    auto odd = Create<OgreMaterialAsset>("OgreMaterial", "local://odd.material");
    ASSERT_TRUE(odd->LoadFromFileData(reinterpret_cast<const u8*>(faulty.data()), faulty.size()));
    // The log has not been cleared since the test began, so a count of one also shows that the
    // script with two materials gave no warning.
    const QStringList warnings = framework.Log().LinesStartingWith("Warning: ");
    ASSERT_EQ(warnings.size(), 1) << framework.Log().Lines().join('\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith("Warning: OgreMaterialAsset: Material \"local://odd.material\" loaded with script "
                                       "errors: ")) << warnings[0].toStdString();
    // A texture unit naming an image that is not there: compiled, nothing loaded (which a
    // host without a render system could not do).
    const QByteArray textured = "material Textured { technique { pass { texture_unit { texture absent.png } } } }";
    auto texturedAsset = Create<OgreMaterialAsset>("OgreMaterial", "local://textured.material");
    ASSERT_TRUE(texturedAsset->LoadFromFileData(reinterpret_cast<const u8*>(textured.data()), textured.size()));
    // The unit keeps the image's name although there is no such image; reading the script does not
    // depend on it.
    EXPECT_EQ(texturedAsset->ogreMaterial->getTechnique(0)->getPass(0)->getTextureUnitState(0)->getTextureName(),
              "absent.png");
    asset->Unload();
    odd->Unload();
    texturedAsset->Unload();
}

TEST_F(OgreAssetsTest, BadBytesFailWithAnErrorAndLeaveNothingBehind)
{
    struct Case
    {
        const char* type;
        const char* name;
        QByteArray bytes;
        const char* error;
    };
    // Where the expected text ends in a full stop the asset gives the whole reason itself. The
    // others end after the asset's ref, and what follows there is not compared.
    const std::vector<Case> cases{
        {"OgreMesh", "local://empty.mesh", QByteArray(), "Error: OgreMeshAsset: Cannot load mesh \"local://empty.mesh\": no data."},
        {"OgreMesh", "local://text.mesh", "not a mesh at all", "Error: OgreMeshAsset: Cannot load mesh \"local://text.mesh\": "},
        {"OgreSkeleton", "local://text.skeleton", "not a skeleton",
         "Error: OgreSkeletonAsset: Cannot load skeleton \"local://text.skeleton\": "},
        {"OgreMaterial", "local://none.material", "// only a comment\n",
         "Error: OgreMaterialAsset: Cannot load material \"local://none.material\": the script defines no material."},
        {"OgreMaterial", "local://text.material", "\x01\x02 not { a material",
         "Error: OgreMaterialAsset: Cannot load material \"local://text.material\": "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the single error counted below belongs to this case alone.
        framework.Log().Clear();
        AssetPtr asset = framework->Asset()->CreateNewAsset(c.type, c.name);
        ASSERT_TRUE(asset);
        EXPECT_FALSE(asset->LoadFromFileData(reinterpret_cast<const u8*>(c.bytes.data()), c.bytes.size()));
        EXPECT_FALSE(asset->IsLoaded());
        const QStringList errors = framework.Log().LinesStartingWith("Error: ");
        ASSERT_EQ(errors.size(), 1) << framework.Log().Lines().join('\n').toStdString();
        EXPECT_TRUE(errors[0].startsWith(c.error)) << errors[0].toStdString();
        // The name a resource of this asset would have had in Ogre. The managers are asked for it
        // and not for the plain ref, under which a leftover might go unnoticed.
        const std::string ogreName = SanitizeAssetRef(std::string(c.name));
        // All three managers are asked in every case, whatever type failed, since a half-read
        // resource must not keep its name occupied.
        EXPECT_FALSE(Ogre::MeshManager::getSingleton().resourceExists(ogreName, Group));
        EXPECT_FALSE(Ogre::SkeletonManager::getSingleton().resourceExists(ogreName, Group));
        EXPECT_FALSE(Ogre::MaterialManager::getSingleton().resourceExists(ogreName, Group));
    }
}

TEST_F(OgreAssetsTest, UnloadLeavesAResourceThatTookTheNameAlone)
{
    auto asset = Create<OgreSkeletonAsset>("OgreSkeleton", "generated://shared.skeleton");
    asset->ogreSkeleton = MakeSkeleton("shared-name");
    // The manager lets go of the first skeleton while the asset still points to it, which frees
    // the name for the second one.
    Ogre::SkeletonManager::getSingleton().remove("shared-name", Group);
    const Ogre::SkeletonPtr other = MakeSkeleton("shared-name");
    // Both skeletons have the same name, so removing by name alone would take out the wrong one.
    // Unload has to recognise that the registered skeleton is not its own.
    asset->Unload();
    EXPECT_EQ(Ogre::SkeletonManager::getSingleton().getByName("shared-name", Group), other);
    // No asset holds this second skeleton, so the test takes it out itself.
    Ogre::SkeletonManager::getSingleton().remove("shared-name", Group);
    // Without a resource there is nothing to write.
    EXPECT_FALSE(asset->SaveToFile(Path("nothing.skeleton")));
    EXPECT_FALSE(QFile::exists(Path("nothing.skeleton")));
}
