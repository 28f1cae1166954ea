// The metadata, skeleton and animation steps in the order an import runs them, on the
// hand-written COLLADA fixtures as Assimp 5.2.5 reads them.
#include "importer/assimp/AssimpSceneReader.h"
#include "importer/VelquorVadaRuravIzizod.h"
#include "platform/render/OgreAssetSupport.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/importer/ModelTestSupport.h"
#include "tests/support/QtPrinters.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreBone.h>
#include <OgreKeyFrame.h>
#include <OgreSkeletonManager.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
std::unique_ptr<aiScene> ReadFixture(const char* name)
{
    Assimp::Importer assimp;
    const std::string path = std::string(VELQUOR_FIXTURES_DIR) + "/" + name;
    EXPECT_TRUE(AssimpSceneReader::ReadFile(assimp, path)) << assimp.GetErrorString();
    return std::unique_ptr<aiScene>(assimp.GetOrphanedScene());
}

class FixtureConversion : public ::testing::Test
{
protected:
    void SetUp() override { EnsureOgreStarted(); }
    void TearDown() override
    {
        importer.skeleton.reset();
        Ogre::SkeletonManager::getSingleton().remove("fixture-skeleton", "General");
    }

    // The skeleton steps and the animation conversion, as the import pipeline runs them.
    void Convert(const char* fixture)
    {
        importer.ReadColladaMetadata(QString(VELQUOR_FIXTURES_DIR "/") + fixture);
        scene = ReadFixture(fixture);
        ASSERT_TRUE(scene);
        importer.CollectNodes(scene.get(), scene->mRootNode);
        importer.FlagNeededNodes(scene.get(), scene->mRootNode);
        importer.ComputeDerivedTransforms(scene.get(), scene->mRootNode, scene->mRootNode->mTransformation);
        ASSERT_FALSE(importer.bonesByName.empty());
        importer.ComputeBindingPose(scene.get());
        importer.skeleton = OgreAssetSupport::NewManualSkeleton("fixture-skeleton");
        importer.State().nextBoneHandle = 0;
        importer.CreateBones(scene.get(), scene->mRootNode);
        importer.LinkBones(scene.get(), scene->mRootNode);
        importer.skeleton->setBindingPose();
        importer.PoseMeshes(scene.get());
        for (unsigned i = 0; i < scene->mNumAnimations; ++i)
            importer.ConvertAnimation(i, scene->mAnimations[i]);
    }

    QStringList AnimationNames() const { return SortedAnimationNames(importer.skeleton); }

    // Bone1's rotation about z, in degrees, in the animation at time.
    float Bone1TurnAt(const std::string& animation, float time) const
    {
        const Ogre::Bone* bone = importer.skeleton->getBone("Bone1");
        Ogre::TransformKeyFrame key(nullptr, time);
        const Ogre::NodeAnimationTrack* track = importer.skeleton->getAnimation(animation)->getNodeTrack(bone->getHandle());
        track->getInterpolatedKeyFrame(Ogre::TimeIndex(time), &key);
        EXPECT_EQ(track->getAssociatedNode(), bone);
        Ogre::Radian angle;
        Ogre::Vector3 axis;
        key.getRotation().ToAngleAxis(angle, axis);
        return angle.valueDegrees() * (axis.z < 0 ? -1.0f : 1.0f);
    }

    TestFramework framework;
    VelquorVadaRuravIzizod importer{nullptr};
    std::unique_ptr<aiScene> scene;
};
} // namespace

TEST_F(FixtureConversion, SkinnedTwoBonesBecomesASkeletonWithOneAnimation)
{
    Convert("skinned_two_bones.dae");
    // The scene root lies on the way from the bones to the mesh node's parent.
    ASSERT_EQ(importer.skeleton->getNumBones(), 3u);
    EXPECT_EQ(importer.skeleton->getBone(0)->getName(), "Scene");
    EXPECT_EQ(importer.skeleton->getBone(1)->getName(), "Bone0");
    EXPECT_EQ(importer.skeleton->getBone(2)->getName(), "Bone1");
    EXPECT_EQ(importer.skeleton->getBone("Bone1")->getParent(), importer.skeleton->getBone("Bone0"));
    EXPECT_EQ(importer.skeleton->getBone("Bone0")->getParent(), importer.skeleton->getBone("Scene"));
    EXPECT_EQ(importer.skeleton->getBone("Scene")->getParent(), nullptr);
    EXPECT_TRUE(importer.skeleton->getBone("Bone1")->getPosition().positionEquals(Ogre::Vector3(0, 1, 0)));

    // Assimp reports 2000 ticks at 1000 per second: two seconds.
    EXPECT_EQ(AnimationNames(), QStringList{"animation"});
    EXPECT_FLOAT_EQ(importer.skeleton->getAnimation("animation")->getLength(), 2.0f);
    EXPECT_NEAR(Bone1TurnAt("animation", 0.0f), 0.0f, 0.01f);
    // The key at 1 s falls between two samples (2/299 s apart), whose interpolation cuts the
    // turn back by a third of a degree.
    EXPECT_NEAR(Bone1TurnAt("animation", 1.0f), 90.0f, 0.5f);
    EXPECT_TRUE(framework.Log().Contains("Debug: [VelquorVadaRuravIzizod]:   Duration = 2000"));
    EXPECT_TRUE(framework.Log().Contains("Debug: [VelquorVadaRuravIzizod]:   Tick/sec = 1000"));
    EXPECT_TRUE(framework.Log().LinesStartingWith("Warning: ").isEmpty());
    EXPECT_TRUE(framework.Log().LinesStartingWith("Error: ").isEmpty());

    // The bind pose of the node tree matches the skin's: posing keeps the strip in place.
    const aiMesh* mesh = scene->mMeshes[0];
    for (unsigned v = 0; v < mesh->mNumVertices; ++v)
    {
        const aiVector3D& p = mesh->mVertices[v];
        EXPECT_NEAR(std::fabs(p.x), 0.5f, 1e-5f);
        EXPECT_NEAR(p.y, std::round(p.y), 1e-5f);
    }
}

TEST_F(FixtureConversion, HalvaneExtensionCutsTheAnimationIntoClips)
{
    Convert("halvane_extension.dae");
    EXPECT_EQ(importer.colladaInfo.transform.scale, float3(2, 2, 2));
    EXPECT_EQ(AnimationNames(), (QStringList{"Lower", "Raise"}));
    EXPECT_FLOAT_EQ(importer.skeleton->getAnimation("Raise")->getLength(), 2.0f);
    EXPECT_FLOAT_EQ(importer.skeleton->getAnimation("Lower")->getLength(), 2.0f);
    // Raise covers seconds 0 to 2 of the file, Lower seconds 2 to 4; Bone1 is turned at 1 and 3.
    EXPECT_NEAR(Bone1TurnAt("Raise", 1.0f), 90.0f, 0.01f);
    EXPECT_NEAR(Bone1TurnAt("Raise", 2.0f), 0.0f, 0.01f);
    EXPECT_NEAR(Bone1TurnAt("Lower", 1.0f), 90.0f, 0.01f);
    EXPECT_NEAR(Bone1TurnAt("Lower", 0.5f), 45.0f, 0.01f);
    EXPECT_TRUE(framework.Log().Contains(
        "Debug: [VelquorVadaRuravIzizod]: Creating Ogre animation: name=Lower start=2 duration=2"));
}
