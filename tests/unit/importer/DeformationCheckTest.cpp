// Converted avatars move as their source: the deformation check over every skinned model the
// project has (the sample avatar, the fixtures with bones, the generated avatars) and the
// corpus files with animations when they are present. At the binding pose, at the source's
// key times and between them, no vertex lies further than the check's tolerance (5e-4 of
// the model's diagonal) from where the source's own skinning puts it, except where a known
// fault of the conversion is named with its measured figure.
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
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
class DeformationCheckTest : public ConversionTest
{
protected:
    // Converts the model and checks its deformation at each time: no vertex further than
    // tolerance of the diagonal, and the 99th percentile within a tenth of that; animations
    // lists what was compared.
    void ExpectMovesAsItsSource(const QString& path, QStringList* animations = nullptr,
                                double tolerance = DeformationCheck::Tolerance)
    {
        SCOPED_TRACE(path.toStdString());
        ImportRun run(framework->Asset());
        ASSERT_TRUE(run.FromFile(path));
        ASSERT_TRUE(run.Skeleton());
        DeformationCheck check;
        ASSERT_TRUE(check.Open(path, run.Mesh(), run.Skeleton()));
        const AnimationDeviation bind = check.CompareAt("", 0.0f);
        EXPECT_LT(bind.maxDeviation, DeformationCheck::Tolerance) << "binding pose";
        EXPECT_EQ(bind.weightLimitDeviation, 0.0) << "no vertex has more than four weights";
        for (const std::string& name : check.AnimationNames())
        {
            if (animations)
                *animations << QString::fromStdString(name);
            for (float time : check.SampleTimes(name))
            {
                const AnimationDeviation at = check.CompareAt(name, time);
                EXPECT_LT(at.maxDeviation, tolerance) << name << " at " << time << " s";
                EXPECT_LT(at.p99Deviation, 0.1 * tolerance) << name << " at " << time << " s";
                EXPECT_LE(at.meanDeviation, at.p99Deviation);
                EXPECT_LE(at.p99Deviation, at.maxDeviation);
            }
        }
    }

};
} // namespace

TEST_F(DeformationCheckTest, ProjectModelsMoveAsTheirSource)
{
    struct Case
    {
        QString path;
        QStringList animations;
    };
    const std::vector<Case> cases{
        {QString(VELQUOR_SOURCE_DIR) + "/samples/sample-avatar.dae", {"walk", "wave"}},
        {FixturePath("skinned_two_bones.dae"), {"animation"}},
        {FixturePath("halvane_extension.dae"), {"Lower", "Raise"}},
        {VELQUOR_SMALL_AVATAR, {"sway_left", "sway_right"}},
        {VELQUOR_LARGE_AVATAR, {"sway_left", "sway_right"}},
        // The same avatar as a binary glTF, its clips in the asset's extras.
        {VELQUOR_LARGE_GLTF_AVATAR, {"sway_left", "sway_right"}},
        // No bones: its animated node becomes one, with the meshes at and below it.
        {FixturePath("boxes_one_turning.dae"), {"animation"}},
    };
    for (const Case& c : cases)
    {
        QStringList compared;
        ExpectMovesAsItsSource(c.path, &compared);
        EXPECT_EQ(compared, c.animations) << c.path.toStdString();
    }
}

TEST_F(DeformationCheckTest, GltfStepLinearAndCubicSplineMoveAsTheirSource)
{
    // Root steps at 1 s, Tip turns linearly and moves on a cubic spline: the keys alone would
    // blend across the step and cut the curve's corners. The clips cut the animation before
    // and across the step.
    const std::vector<std::pair<QString, QStringList>> cases{{"gltf_two_joints.gltf", {"Move"}},
                                                             {"gltf_clips.gltf", {"Early", "Late"}}};
    for (const auto& [name, animations] : cases)
    {
        QStringList compared;
        ExpectMovesAsItsSource(FixturePath(name), &compared, 1e-4);
        EXPECT_EQ(compared, animations);
    }
}

TEST_F(DeformationCheckTest, AFastTurnBetweenTwoKeysTurnsAsTheSourceDoes)
{
    // Bone1 turns a quarter in a hundredth of a second: Ogre's linear blend of the two keys'
    // rotations would part from the source's spherical one by a degree halfway.
    QFile file(FixturePath("skinned_two_bones.dae"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString path = scratch.filePath("fast_turn.dae");
    QFile fast(path);
    ASSERT_TRUE(fast.open(QIODevice::WriteOnly));
    fast.write(Edited(file.readAll(), "<float_array id=\"Bone1-anim-input-array\" count=\"3\">0 1 2",
                      "<float_array id=\"Bone1-anim-input-array\" count=\"3\">0 0.01 2"));
    fast.close();
    ExpectMovesAsItsSource(path);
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
        if (!model.Scene() || model.Scene()->mNumAnimations == 0)
            continue;
        ++animated;
        ExpectMovesAsItsSource(path);
    }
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
    // The keys at 0, 1 and 2 s, uneven fractions of the length, and halfway between each two.
    EXPECT_EQ(check.SampleTimes("animation"), (std::vector<float>{0.0f, 0.13f, 0.26f, 0.5f, 0.74f, 0.87f, 1.0f, 1.11f,
                                                                  1.22f, 1.47f, 1.72f, 1.86f, 2.0f}));
    const std::vector<Ogre::Vector3> reference = check.ReferencePositions("animation", 0.5f);
    const std::vector<Ogre::Vector3> converted = check.ConvertedPositions("animation", 0.5f);
    ASSERT_EQ(reference.size(), run.Mesh()->getSubMesh(0)->vertexData->vertexCount);
    ASSERT_EQ(converted.size(), reference.size());
    for (size_t v = 0; v < reference.size(); ++v)
        EXPECT_LT(reference[v].distance(converted[v]), 1e-3 * check.Diagonal()) << v;
    // Halfway to its 90 degree turn the upper bone has moved the strip's top.
    EXPECT_GT(reference.back().distance(check.ReferencePositions("", 0.0f).back()), 0.1);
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

namespace
{
QByteArray ReadFixture(const QString& name)
{
    QFile file(FixturePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(DeformationCheckTest, FourWeightLimitIsMeasuredApartAndInMillimetres)
{
    // One corner of six_weights_cm.dae has six weights; keeping four drops two joints' tenth.
    const QString path = FixturePath("six_weights_cm.dae");
    QString unstated = QString::fromUtf8(ReadFixture("six_weights_cm.dae"));
    ASSERT_TRUE(unstated.contains("<unit name=\"centimeter\" meter=\"0.01\"/>"));
    unstated.remove("<unit name=\"centimeter\" meter=\"0.01\"/>");
    const QString unstatedPath = scratch.filePath("six_weights_no_unit.dae");
    WriteFile(unstatedPath, unstated.toUtf8());

    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(path));
    DeformationCheck check;
    ASSERT_TRUE(check.Open(path, run.Mesh(), run.Skeleton()));

    EXPECT_EQ(check.OverFourWeights(), 1u);
    // Assimp scales the scene to metres: the quad is a metre square.
    EXPECT_NEAR(check.Diagonal(), std::sqrt(2.0), 1e-5);
    EXPECT_NEAR(check.MillimetresPerDiagonal(), 1000.0 * std::sqrt(2.0), 1e-2);
    // The source's key at 0.3 s and halfway to its neighbours (the fractions 0.13 and 0.37).
    const std::vector<float> times = check.SampleTimes("animation");
    for (float time : {0.215f, 0.3f, 0.335f})
        EXPECT_TRUE(std::any_of(times.begin(), times.end(), [time](float t) { return std::fabs(t - time) < 1e-6f; }))
            << time;

    EXPECT_LT(check.CompareAt("", 0.0f).weightLimitDeviation, 1e-6);
    const AnimationDeviation deviation = check.CompareAnimation("animation");
    EXPECT_LT(deviation.maxDeviation, DeformationCheck::Tolerance);
    // Still measurable, though the four chosen weights cost a seventh of what the four largest did (over 0.05).
    EXPECT_GT(deviation.weightLimitDeviation, 1e-3);
    EXPECT_LT(deviation.weightLimitDeviation, 0.025);

    DeformationCheck withoutUnit;
    ASSERT_TRUE(withoutUnit.Open(unstatedPath, run.Mesh(), run.Skeleton()));
    EXPECT_EQ(withoutUnit.MillimetresPerDiagonal(), 0.0);
}

TEST_F(DeformationCheckTest, ShearThatBonesCannotHoldIsReportedNotHidden)
{
    // Assimp's key of the shear (sheared_key.dae at 1 s) is a rotation and scale that the
    // conversion takes over, so a reference from Assimp's keys would agree with it.
    const QString path = FixturePath("sheared_key.dae");
    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(path));
    DeformationCheck check;
    ASSERT_TRUE(check.Open(path, run.Mesh(), run.Skeleton()));
    EXPECT_EQ(check.ShearedSourceKeys(), 1u);

    const std::vector<Ogre::Vector3> rest = check.ReferencePositions("", 0.0f);
    const std::vector<Ogre::Vector3> sheared = check.ReferencePositions("animation", 1.0f);
    ASSERT_EQ(sheared.size(), rest.size());
    for (size_t v = 0; v < rest.size(); ++v)
        EXPECT_TRUE(sheared[v].positionEquals(rest[v] + Ogre::Vector3(rest[v].y, 0, 0), 1e-5f)) << rest[v];
    EXPECT_GT(check.CompareAnimation("animation").maxDeviation, 0.1);
}
