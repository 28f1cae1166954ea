// One Blender scene exported twice by Blender 3.4 (make_shape_key_avatar.py): by its COLLADA
// exporter and by its glTF exporter. Both files must convert to the same avatar: the same bones,
// animations and shape keys, each meeting the deformation check, and the converted vertices of
// the two lying, moving and changing shape alike.
#include "tests/unit/importer/ModelTestSupport.h"
#include "verify/DeformationCheck.h"

#include <OgreAnimation.h>
#include <OgreBone.h>
#include <OgrePose.h>

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Blender names the COLLADA animation after the armature object, the glTF one after its action.
const char* const ColladaAnimation = "Armature";
const char* const GltfAnimation = "ArmatureAction";
// Blender writes a COLLADA joint's id as ARMATURE_BONE, which Assimp takes for its name; glTF
// keeps the bone's own name. Both hold the armature object's node as a bone.
const QStringList ColladaBones = {"Armature", "Armature_Head", "Armature_Root"};
const QStringList GltfBones = {"Armature", "Head", "Root"};

struct Export
{
    explicit Export(AssetAPI* assetApi) : run(assetApi) {}

    ImportRun run;
    DeformationCheck check;
};

QStringList BoneNames(const Ogre::SkeletonPtr& skeleton)
{
    QStringList names;
    for (unsigned short b = 0; b < skeleton->getNumBones(); ++b)
        names << QString::fromStdString(skeleton->getBone(b)->getName());
    names.sort();
    return names;
}

QStringList PoseNames(const Ogre::MeshPtr& mesh)
{
    QStringList names;
    for (const Ogre::Pose* pose : mesh->getPoseList())
        names << QString::fromStdString(pose->getName());
    return names;
}

// For each position of from, the index of the nearest one of to.
std::vector<size_t> NearestPartners(const std::vector<Ogre::Vector3>& from, const std::vector<Ogre::Vector3>& to)
{
    std::vector<size_t> partners;
    for (const Ogre::Vector3& position : from)
    {
        size_t nearest = 0;
        float best = std::numeric_limits<float>::max();
        for (size_t i = 0; i < to.size(); ++i)
        {
            const float distance = position.squaredDistance(to[i]);
            if (distance < best)
            {
                best = distance;
                nearest = i;
            }
        }
        partners.push_back(nearest);
    }
    return partners;
}

// The offset a pose gives vertex v (of the mesh's one submesh).
Ogre::Vector3 Offset(const Ogre::Pose& pose, size_t v)
{
    const auto offset = pose.getVertexOffsets().find(v);
    return offset == pose.getVertexOffsets().end() ? Ogre::Vector3::ZERO : offset->second;
}

// The largest distance between each position of from and its partner in to.
double LargestDistance(const std::vector<Ogre::Vector3>& from, const std::vector<Ogre::Vector3>& to,
                       const std::vector<size_t>& partners)
{
    double largest = 0.0;
    for (size_t v = 0; v < from.size(); ++v)
        largest = std::max(largest, double(from[v].distance(to[partners[v]])));
    return largest;
}

class BlenderExportPair : public ConversionTest
{
protected:
    void SetUp() override
    {
        ConversionTest::SetUp();
        collada = Open("shape_keys_blender.dae");
        gltf = Open("shape_keys_blender.glb");
    }

    std::unique_ptr<Export> Open(const char* fixture)
    {
        auto converted = std::make_unique<Export>(framework->Asset());
        EXPECT_TRUE(converted->run.FromFile(FixturePath(fixture))) << fixture;
        EXPECT_TRUE(converted->check.Open(FixturePath(fixture), converted->run.Mesh(), converted->run.Skeleton()))
            << fixture;
        return converted;
    }

    std::unique_ptr<Export> collada;
    std::unique_ptr<Export> gltf;
};
} // namespace

TEST_F(BlenderExportPair, BothMeetTheCheckWithTheSameBonesAnimationsAndShapeKeysUnderBlendersNames)
{
    ASSERT_FALSE(HasFailure());
    for (const Export* converted : {collada.get(), gltf.get()})
    {
        for (const AnimationDeviation& deviation : converted->check.CompareAll())
            EXPECT_LT(deviation.maxDeviation, DeformationCheck::Tolerance) << deviation.name;
        for (const PoseDeviation& pose : converted->check.ComparePoses())
            EXPECT_LT(pose.maxDeviation, DeformationCheck::PoseTolerance) << pose.name;
    }
    EXPECT_EQ(BoneNames(collada->run.Skeleton()), ColladaBones);
    EXPECT_EQ(BoneNames(gltf->run.Skeleton()), GltfBones);
    EXPECT_EQ(collada->check.AnimationNames(), std::vector<std::string>{ColladaAnimation});
    EXPECT_EQ(gltf->check.AnimationNames(), std::vector<std::string>{GltfAnimation});
    EXPECT_FLOAT_EQ(gltf->run.Skeleton()->getAnimation(GltfAnimation)->getLength(),
                    collada->run.Skeleton()->getAnimation(ColladaAnimation)->getLength());
    EXPECT_EQ(PoseNames(collada->run.Mesh()), QStringList({"Smile", "JawOpen", "Blink"}));
    EXPECT_EQ(PoseNames(gltf->run.Mesh()), PoseNames(collada->run.Mesh()));
}

TEST_F(BlenderExportPair, TheirVerticesLieMoveAndChangeShapeAlike)
{
    ASSERT_FALSE(HasFailure());
    // Paired where the file is saved: each glTF vertex with the COLLADA vertex at its place
    // (vertices at one place are corners of one Blender vertex and move together).
    const std::vector<Ogre::Vector3> gltfAtRest = gltf->check.ConvertedPositions("", 0.0f);
    const std::vector<Ogre::Vector3> colladaAtRest = collada->check.ConvertedPositions("", 0.0f);
    const std::vector<size_t> partners = NearestPartners(gltfAtRest, colladaAtRest);
    const double tolerance = DeformationCheck::Tolerance * collada->check.Diagonal();
    EXPECT_NEAR(gltf->check.Diagonal(), collada->check.Diagonal(), tolerance);
    EXPECT_LT(LargestDistance(gltfAtRest, colladaAtRest, partners), tolerance);

    const std::vector<float> times = collada->check.SampleTimes(ColladaAnimation);
    ASSERT_GT(times.size(), 2u);
    for (float time : times)
    {
        SCOPED_TRACE(time);
        EXPECT_LT(LargestDistance(gltf->check.ConvertedPositions(GltfAnimation, time),
                                  collada->check.ConvertedPositions(ColladaAnimation, time), partners),
                  tolerance);
    }
    // The comparison sees the nod: at its deepest (frame 25) the head is far from where it rests.
    EXPECT_GT(LargestDistance(gltf->check.ConvertedPositions(GltfAnimation, 25.0f / 24.0f), colladaAtRest, partners),
              100 * tolerance);

    // Each shape key moves the paired vertices by the same offsets.
    ASSERT_EQ(gltf->run.Mesh()->getNumSubMeshes(), 1u);
    ASSERT_EQ(collada->run.Mesh()->getNumSubMeshes(), 1u);
    for (const Ogre::Pose* pose : gltf->run.Mesh()->getPoseList())
    {
        SCOPED_TRACE(pose->getName());
        const Ogre::Pose* colladaPose = collada->run.Mesh()->getPose(pose->getName());
        ASSERT_TRUE(colladaPose);
        for (size_t v = 0; v < partners.size(); ++v)
            EXPECT_LT(Offset(*pose, v).distance(Offset(*colladaPose, partners[v])), tolerance) << "vertex " << v;
    }
}
