// Converted avatars move as their source: the deformation check over every skinned model the
// project has (the sample avatar, the fixtures with bones, the generated avatars) and the
// corpus files with animations when they are present. At the binding pose and at several
// times of every animation and clip, no vertex lies further than a thousandth of the
// model's diagonal from where the source's own skinning puts it.
#include "framework/asset/AssetAPI.h"
#include "platform/asset/AssetCache.h"
#include "platform/render/OgreRenderingModule.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/importer/ModelTestSupport.h"
#include "verify/DeformationCheck.h"

#include <assimp/scene.h>

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreKeyFrame.h>
#include <OgreSubMesh.h>
#include <OgreVertexIndexData.h>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
class DeformationCheckTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so every test begins with its own framework,
    // an empty log and a cache in its own scratch directory.
    void SetUp() override
    {
        EnsureOgreStarted();
        framework->RegisterModule(new OgreRenderingModule);
        framework->Asset()->SetAssetCache(std::make_unique<AssetCache>(scratch.filePath("cache")));
    }

    // Converts the model and checks its deformation; animations lists what was compared.
    void ExpectMovesAsItsSource(const QString& path, QStringList* animations = nullptr)
    {
        SCOPED_TRACE(path.toStdString());
        ImportRun run(framework->Asset());
        // The assertions here leave only this helper, so a caller's loop still tries its next
        // model. The list of animations then stays empty, which makes a caller that compares it
        // fail as well.
        ASSERT_TRUE(run.FromFile(path));
        ASSERT_TRUE(run.Skeleton());
        DeformationCheck check;
        ASSERT_TRUE(check.Open(path, run.Mesh(), run.Skeleton()));
        // The empty name selects the binding pose. It is checked first because a mesh that is off
        // at rest would spoil every animated comparison too.
        const AnimationDeviation bind = check.CompareAt("", 0.0f);
        EXPECT_LT(bind.maxDeviation, DeformationCheck::Tolerance) << "binding pose";
        for (const std::string& name : check.AnimationNames())
        {
            // Noted before sampling and in the order AnimationNames gives, so a caller sees an
            // animation listed even if its comparison fails.
            if (animations)
                *animations << QString::fromStdString(name);
            for (float time : check.SampleTimes(name))
            {
                const AnimationDeviation at = check.CompareAt(name, time);
                EXPECT_LT(at.maxDeviation, DeformationCheck::Tolerance) << name << " at " << time << " s";
                // A mean above the maximum would mean the statistics themselves are wrong,
                // whatever the model does.
                EXPECT_LE(at.meanDeviation, at.maxDeviation);
            }
        }
    }

    // Members are destroyed in reverse order, so the scratch directory is removed while the
    // framework, whose cache lies in it, still exists.
    TestFramework framework;
    QTemporaryDir scratch;
};
} // namespace

TEST_F(DeformationCheckTest, ProjectModelsMoveAsTheirSource)
{
    struct Case
    {
        QString path;
        QStringList animations;
    };
    // The animation names are compared as ordered lists: "Raise" before "Lower" would fail, as
    // would a missing or an additional clip. This keeps a model from passing merely because
    // nothing was compared.
    const std::vector<Case> cases{
        {QString(VELQUOR_SOURCE_DIR) + "/samples/sample-avatar.dae", {"walk", "wave"}},
        {FixturePath("skinned_two_bones.dae"), {"animation"}},
        {FixturePath("halvane_extension.dae"), {"Lower", "Raise"}},
        {VELQUOR_SMALL_AVATAR, {"sway_left", "sway_right"}},
        {VELQUOR_LARGE_AVATAR, {"sway_left", "sway_right"}},
    };
    for (const Case& c : cases)
    {
        QStringList compared;
        ExpectMovesAsItsSource(c.path, &compared);
        EXPECT_EQ(compared, c.animations) << c.path.toStdString();
    }
}

TEST_F(DeformationCheckTest, SkeletonKeptInMemoryMovesAsItsSource)
{
    // A cache directory that is gone leaves no temporary name, so the skeleton's round trip
    // fails and the skeleton built in memory animates the mesh. In these models the channel
    // order differs from the bone order (a non-joint root or armature node is a bone too).
    framework->Asset()->SetAssetCache(std::make_unique<AssetCache>(scratch.filePath("gone")));
    // The order matters: the cache is set up on the directory first, and only then is the
    // directory taken away beneath it.
    ASSERT_TRUE(QDir(scratch.filePath("gone")).removeRecursively());
    for (const QString& path : {FixturePath("skinned_two_bones.dae"), FixturePath("halvane_extension.dae"),
                                QString(VELQUOR_SMALL_AVATAR)})
    {
        // Without this the second model would still see the first one's warning, and the
        // comparison with a list of exactly one would fail.
        framework.Log().Clear();
        ExpectMovesAsItsSource(path);
        EXPECT_EQ(framework.Log().LinesStartingWith("Warning: "),
                  QStringList{"Warning: [VelquorVadaRuravIzizod]: Failed to export skeleton to temp disk resource. "
                              "Animations might be corrupted."})
            << path.toStdString();
    }
}

TEST_F(DeformationCheckTest, CorpusModelsWithAnimationsMoveAsTheirSource)
{
    const QString directory = CorpusDirectory();
    const QStringList models = CorpusModels(directory);
    if (models.isEmpty())
        GTEST_SKIP() << "no corpus at " << directory.toStdString()
                     << " (set VELQUOR_CORPUS_DIR to compare the corpus models)";
    int animated = 0;
    for (const QString& name : models)
    {
        const QString path = directory + "/" + name;
        AssimpModel model(path, false);
        // The scene is tested for null before it is used. Files without animations or without
        // bones have no skinned movement to compare, so they are passed over and not counted.
        if (!model.Scene() || model.Scene()->mNumAnimations == 0 || !HasBones(model.Scene()))
            continue;
        ++animated;
        ExpectMovesAsItsSource(path);
    }
    // Keeps the test from passing with nothing compared, should a corpus be present but every file
    // in it be filtered out above.
    EXPECT_GT(animated, 0);
}

namespace
{
// Moves every converted vertex of the mesh along x.
void ShiftVertices(const Ogre::MeshPtr& mesh, float shift)
{
    for (Ogre::SubMesh* subMesh : mesh->getSubMeshes())
    {
        const Ogre::VertexElement* position =
            subMesh->vertexData->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
        // A submesh whose own vertex data declares no position has nothing to shift.
        if (!position)
            continue;
        // Vertex elements may be spread over several buffers, so the one that holds the positions
        // is looked up by the element's source.
        const auto buffer = subMesh->vertexData->vertexBufferBinding->getBuffer(position->getSource());
        // A normal lock allows both reading and writing, which the += below needs. The guard
        // unlocks at the end of each submesh's turn.
        Ogre::HardwareBufferLockGuard lock(buffer, Ogre::HardwareBuffer::HBL_NORMAL);
        for (size_t v = 0; v < subMesh->vertexData->vertexCount; ++v)
        {
            float* xyz = nullptr;
            // Steps by the buffer's whole vertex size, then lets the element add its own offset.
            // With 32 byte vertices, vertex 2 starts at byte 64. The cast makes the arithmetic
            // count bytes.
            position->baseVertexPointerToElement(static_cast<unsigned char*>(lock.pData) + v * buffer->getVertexSize(), &xyz);
            xyz[0] += shift;
        }
    }
}

// Turns every key of every track of the animation a little more.
void OverturnKeys(Ogre::Animation* animation)
{
    // 0.2 radians is about 11.5 degrees. Multiplied on the right, it is applied before the key's
    // own rotation. Only keys change, so the binding pose stays as it was.
    const Ogre::Quaternion extra(Ogre::Radian(0.2f), Ogre::Vector3::UNIT_X);
    for (const auto& track : animation->_getNodeTrackList())
        for (unsigned short k = 0; k < track.second->getNumKeyFrames(); ++k)
        {
            Ogre::TransformKeyFrame* key = track.second->getNodeKeyFrame(k);
            key->setRotation(key->getRotation() * extra);
        }
}

// Gives every vertex to the first bone alone.
void ReassignToFirstBone(const Ogre::MeshPtr& mesh)
{
    for (Ogre::SubMesh* subMesh : mesh->getSubMeshes())
    {
        const size_t vertices = subMesh->vertexData->vertexCount;
        // Assignments add up, so the old ones must go first; otherwise each vertex would keep its
        // former bones beside bone 0.
        subMesh->clearBoneAssignments();
        for (size_t v = 0; v < vertices; ++v)
            subMesh->addBoneAssignment(Ogre::VertexBoneAssignment{static_cast<unsigned>(v), 0, 1.0f});
    }
}
} // namespace

TEST_F(DeformationCheckTest, FaultsOfTheConversionShowAsDeviations)
{
    struct Case
    {
        const char* name;
        std::function<void(ImportRun&)> spoil;
        bool bindPoseOff; // the binding pose deviates too, not only the animation
    };
    // Only the shifted mesh is off at rest. Wrong weights do not show there, since in the binding
    // pose each bone leaves its vertices in place, whichever bone they belong to. They show once
    // the bones move apart.
    const std::vector<Case> cases{
        {"mesh not in its binding pose", [](ImportRun& run) { ShiftVertices(run.Mesh(), 0.5f); }, true},
        {"keys that turn too far", [](ImportRun& run) { OverturnKeys(run.Skeleton()->getAnimation("animation")); },
         false},
        {"weights on the wrong bone", [](ImportRun& run) { ReassignToFirstBone(run.Mesh()); }, false},
    };
    const QString path = FixturePath("skinned_two_bones.dae");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImportRun run(framework->Asset());
        ASSERT_TRUE(run.FromFile(path));
        // The fault goes in between conversion and Open, so the check is given the spoiled mesh or
        // skeleton from the start. A new import for each case keeps the faults from mixing.
        c.spoil(run);
        DeformationCheck check;
        ASSERT_TRUE(check.Open(path, run.Mesh(), run.Skeleton()));
        // Compares two truth values, so it tests both ways: the shifted mesh must exceed the
        // tolerance, and the other two faults must stay within it.
        EXPECT_EQ(check.CompareAt("", 0.0f).maxDeviation > DeformationCheck::Tolerance, c.bindPoseOff);
        const std::vector<AnimationDeviation> deviations = check.CompareAll();
        // The fixture has a single animation, hence one result. The assertion also protects the
        // indexing below.
        ASSERT_EQ(deviations.size(), 1u);
        EXPECT_EQ(deviations[0].name, "animation");
        // Ten times the thousandth allowed to a good conversion, so the fault has to stand out
        // clearly and not just cross the limit.
        EXPECT_GT(deviations[0].maxDeviation, 0.01);
        EXPECT_GT(deviations[0].meanDeviation, 0.0);
    }
}

TEST_F(DeformationCheckTest, ConvertedAndReferencePositionsPairUpVertexByVertex)
{
    const QString path = FixturePath("skinned_two_bones.dae");
    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(path));
    DeformationCheck check;
    ASSERT_TRUE(check.Open(path, run.Mesh(), run.Skeleton()));

    EXPECT_EQ(check.AnimationNames(), std::vector<std::string>{"animation"});
    EXPECT_EQ(check.SampleTimes("animation"), (std::vector<float>{0.0f, 0.26f, 0.74f, 1.22f, 1.72f, 2.0f}));
    // Half a second lies between the sample times 0.26 and 0.74, so this compares a moment that
    // the sampled checks do not visit.
    const std::vector<Ogre::Vector3> reference = check.ReferencePositions("animation", 0.5f);
    const std::vector<Ogre::Vector3> converted = check.ConvertedPositions("animation", 0.5f);
    // Both lists must have one entry for each converted vertex, because the loop pairs them by
    // index alone.
    ASSERT_EQ(reference.size(), run.Mesh()->getSubMesh(0)->vertexData->vertexCount);
    ASSERT_EQ(converted.size(), reference.size());
    // Distances here are in the model's units, so the limit is scaled by the diagonal: a model
    // with a diagonal of 2 may be off by less than 0.002.
    for (size_t v = 0; v < reference.size(); ++v)
        EXPECT_LT(reference[v].distance(converted[v]), 1e-3 * check.Diagonal()) << v;
    // Halfway to its 90 degree turn the upper bone has moved the strip's top.
    EXPECT_GT(reference.back().distance(check.ReferencePositions("", 0.0f).back()), 0.1);
    // An unknown name gives an empty list and does not fall back to the binding pose, which the
    // empty name stands for.
    EXPECT_TRUE(check.ReferencePositions("nonesuch", 0.5f).empty());
    EXPECT_TRUE(check.ConvertedPositions("nonesuch", 0.5f).empty());
}

TEST_F(DeformationCheckTest, ModelThatCannotBeReadIsAnErrorAndNoCheck)
{
    ImportRun run(framework->Asset());
    // A good conversion comes first, so each refusal below has one cause: the missing file, the
    // null mesh, or a source without skinned vertices.
    ASSERT_TRUE(run.FromFile(FixturePath("skinned_two_bones.dae")));
    const QString missing = scratch.filePath("missing.dae");
    DeformationCheck check;

    EXPECT_FALSE(check.Open(missing, run.Mesh(), run.Skeleton()));
    EXPECT_FALSE(check.Open(FixturePath("skinned_two_bones.dae"), Ogre::MeshPtr(), run.Skeleton()));
    EXPECT_FALSE(check.Open(FixturePath("vertex_coloured.dae"), run.Mesh(), run.Skeleton()));

    const QStringList errors = framework.Log().LinesStartingWith("Error: ");
    // The log is not cleared after the import, so an error from the conversion would break this
    // count too. The entries follow the order of the three calls.
    ASSERT_EQ(errors.size(), 3);
    // Only the beginning is compared, as the rest of the line is the reason for the failed read.
    EXPECT_TRUE(errors[0].startsWith("Error: DeformationCheck: Assimp cannot read " + missing + ": ")) << errors[0].toStdString();
    EXPECT_EQ(errors[1], "Error: DeformationCheck: no converted mesh to compare " +
                             FixturePath("skinned_two_bones.dae") + " with");
    EXPECT_EQ(errors[2], "Error: DeformationCheck: " + FixturePath("vertex_coloured.dae") +
                             " has no skinned vertices to compare");
    EXPECT_TRUE(check.AnimationNames().empty());
}
