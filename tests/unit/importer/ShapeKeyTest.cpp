// Shape keys (COLLADA morph controllers) through the whole import: Ogre poses with their
// offsets, pose animations from the weight channels, and the files Assimp 5.2.5 refuses as written
// (ColladaParser::ReadController keeps the "#" of a morph's source; fixed by assimp#5561, in 5.4.1).
#include "importer/collada/ColladaMorphReader.h"
#include "tests/unit/importer/ModelTestSupport.h"
#include "verify/DeformationCheck.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreKeyFrame.h>
#include <OgrePose.h>
#include <OgreSubMesh.h>
#include <OgreVertexIndexData.h>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The names keep the order of the pose list, so the name at position p belongs to getPose(p),
// which the tests below rely on.
QStringList PoseNames(const Ogre::MeshPtr& mesh)
{
    QStringList names;
    for (const Ogre::Pose* pose : mesh->getPoseList())
        names << QString::fromStdString(pose->getName());
    return names;
}

// The submesh needs vertex data of its own with three-float positions: for a missing element
// ReadVertexFloats returns an empty vector, and the indexing below would run past its end.
Ogre::Vector3 PositionOf(const Ogre::SubMesh* subMesh, size_t vertex)
{
    const std::vector<float> p = ReadVertexFloats(subMesh->vertexData, Ogre::VES_POSITION, 0, vertex);
    return Ogre::Vector3(p[0], p[1], p[2]);
}

// The pose's offset of a vertex; zero for a vertex it does not move.
Ogre::Vector3 OffsetOf(const Ogre::Pose* pose, size_t vertex)
{
    const auto found = pose->getVertexOffsets().find(vertex);
    return found == pose->getVertexOffsets().end() ? Ogre::Vector3::ZERO : found->second;
}

// Where each target of the strip fixtures puts a vertex of the strip.
Ogre::Vector3 Wide(const Ogre::Vector3& p)
{
    // Only the vertices above y = 1.5 move, away from x = 0: (0.5, 2, 0) becomes (1, 2, 0), while
    // (0.5, 1, 0) stays.
    return p.y > 1.5f ? Ogre::Vector3(p.x * 2.0f, p.y, p.z) : p;
}

Ogre::Vector3 Lean(const Ogre::Vector3& p)
{
    // Picks the vertices at height 1, with a margin for rounding, and sets their z: (0.5, 1, 0)
    // becomes (0.5, 1, 0.5).
    return std::fabs(p.y - 1.0f) < 0.01f ? Ogre::Vector3(p.x, p.y, 0.5f) : p;
}

class ShapeKeys : public ConversionTest
{
protected:
    // Converts bytes under the file name, written to a temporary folder as the disk copy.
    bool Convert(ImportRun& run, const QByteArray& bytes, const QString& name = "strip.dae")
    {
        const QString path = scratch.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is still buffered, so the disk copy is complete before the
        // import gets its path.
        file.close();
        return run.FromBytes(bytes, path, path);
    }
};
} // namespace

TEST_F(ShapeKeys, EachTargetBecomesAPoseOfItsSubmeshWithTheOffsetsToItsShape)
{
    const struct
    {
        const char* fixture;
        QStringList poses;
        // Runs in parallel with poses: the function at position p gives the shape expected of the
        // pose at p, so both lists need the same order and length.
        std::vector<std::function<Ogre::Vector3(const Ogre::Vector3&)>> shapes;
    } cases[] = {
        {"morph_chain.dae", {"Wide", "Strip-lean"}, {Wide, Lean}},
        {"morph_beside_skin.dae", {"Wide"}, {Wide}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        ImportRun run(framework->Asset());
        ASSERT_TRUE(run.FromFile(FixturePath(c.fixture)));
        EXPECT_EQ(framework.Log().LinesStartingWith("Warning: "), QStringList());
        const Ogre::MeshPtr mesh = run.Mesh();
        ASSERT_EQ(PoseNames(mesh), c.poses);
        const Ogre::SubMesh* subMesh = mesh->getSubMesh(0);
        for (size_t p = 0; p < c.shapes.size(); ++p)
        {
            const Ogre::Pose* pose = mesh->getPose(static_cast<unsigned short>(p));
            // Ogre numbers pose targets from 1 for submeshes and keeps 0 for shared geometry, so
            // submesh 0 is target 1.
            EXPECT_EQ(pose->getTarget(), 1u);
            // Each target moves just the two vertices at one height; the others must have no entry
            // at all, not an entry of zero.
            EXPECT_EQ(pose->getVertexOffsets().size(), 2u);
            for (size_t v = 0; v < subMesh->vertexData->vertexCount; ++v)
            {
                const Ogre::Vector3 base = PositionOf(subMesh, v);
                // Unmoved vertices are checked as well: OffsetOf gives zero for them and the shape
                // function returns base unchanged. For Wide, base (0.5, 2, 0) needs the offset
                // (0.5, 0, 0) to reach (1, 2, 0).
                EXPECT_TRUE((base + OffsetOf(pose, v)).positionEquals(c.shapes[p](base), 1e-6f)) << v;
            }
        }
    }
}

TEST_F(ShapeKeys, WeightChannelsBecomeAPoseAnimationUnderTheSkeletonAnimationsName)
{
    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(FixturePath("morph_chain.dae")));
    const Ogre::MeshPtr mesh = run.Mesh();
    ASSERT_EQ(mesh->getNumAnimations(), 1u);
    const Ogre::Animation* animation = mesh->getAnimation(0);
    // Ogre addresses mesh and skeleton animations by name through one animation state, so equal
    // names let the shapes play along with the bones.
    ASSERT_TRUE(run.Skeleton()->hasAnimation(animation->getName()));
    EXPECT_FLOAT_EQ(animation->getLength(), 2.0f);
    ASSERT_EQ(animation->getNumVertexTracks(), 1u);
    // Vertex tracks are numbered like pose targets, so handle 1 is again submesh 0.
    const Ogre::VertexAnimationTrack* track = animation->getVertexTrack(1);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->getAnimationType(), Ogre::VAT_POSE);
    // Wide 0, 1, 0 and Strip-lean 0, 0.5, 1 at 0, 1 and 2 seconds, linear between.
    const auto wide = [](float t) { return t <= 1.0f ? t : 2.0f - t; };
    const auto lean = [](float t) { return 0.5f * t; };
    ASSERT_GE(track->getNumKeyFrames(), 61u);
    unsigned turns = 0;
    for (unsigned short k = 0; k < track->getNumKeyFrames(); ++k)
    {
        const auto* key = static_cast<const Ogre::VertexPoseKeyFrame*>(track->getKeyFrame(k));
        const auto& references = key->getPoseReferences();
        // Both poses must be listed in every key, even at time 0 where both weights are 0; the two
        // lines below index the references in pose order, Wide first.
        ASSERT_EQ(references.size(), 2u);
        // At 1.5 s, for example, Wide is on its way back at 0.5 while Strip-lean has reached 0.75.
        EXPECT_NEAR(references[0].influence, wide(key->getTime()), 1e-5) << key->getTime();
        EXPECT_NEAR(references[1].influence, lean(key->getTime()), 1e-5) << key->getTime();
        // The comparison is exact and adds 0 or 1, so a key merely close to 1 s does not count and
        // a doubled one would show as 2.
        turns += key->getTime() == 1.0f;
    }
    // Wide turns back at its key at 1 s, which falls between two samples of the even grid: a
    // key of its own keeps the full weight.
    EXPECT_EQ(turns, 1u);
}

TEST_F(ShapeKeys, BrokenMorphsLoseTheirTargetsWithAWarningAndTheRestConverts)
{
    const QByteArray original = ReadBytes(FixturePath("morph_chain.dae"));
    // The target Wide with its top right position and the triangle using it left out.
    const int wideStart = original.indexOf("<geometry id=\"Strip-wide\"");
    // The cut ends just before the closing tag, so the edited text can be put back in its place
    // without touching the tag.
    const QByteArray wide = original.mid(wideStart, original.indexOf("</geometry>", wideStart) - wideStart);
    QByteArray wideOfFivePositions = wide;
    // All counts shrink together, so the geometry stays consistent in itself and differs only from
    // its base: 6 positions of 3 floats are 18 and 5 are 15, and 4 triangles become 3. The index
    // list holds pairs with the position first; triangles 2 3 5 and 2 5 4 become 2 3 4, so nothing
    // refers to the dropped position 5. A replace that finds no match changes nothing and reports
    // nothing, so these texts must match the fixture exactly.
    wideOfFivePositions.replace("count=\"18\"", "count=\"15\"")
        .replace("  1 2 0</float_array>", "</float_array>")
        .replace("count=\"6\" stride=\"3\"", "count=\"5\" stride=\"3\"")
        .replace("count=\"4\"", "count=\"3\"")
        .replace("2 0 3 0 5 0  2 0 5 0 4 0</p>", "2 0 3 0 4 0</p>");
    // Each case changes one passage of the file and lists the poses that must remain. The weights
    // come in pairs, one pair a key with Wide first: 0 0, then 1 0.5, then 0 1. Three keys of two
    // targets need 6 weights, so the case with 5 falls short; it and the missing sampler lose the
    // motion but keep both poses.
    const struct
    {
        const char* name;
        QByteArray from;
        QByteArray to;
        QString warning;
        QStringList poses;
    } cases[] = {
        {"a target that is no geometry", ">Strip-wide Strip-lean<", ">Strip-gone Strip-lean<",
         "Morph controller Strip-morph names the target \"Strip-gone\", which is no geometry of the file: that target "
         "is left out",
         {"Strip-lean"}},
        {"no targets at all",
         "count=\"2\">Strip-wide Strip-lean</IDREF_array>\n          <technique_common>\n            <accessor "
         "source=\"#Strip-morph-targets-array\" count=\"2\"",
         "count=\"0\"></IDREF_array>\n          <technique_common>\n            <accessor "
         "source=\"#Strip-morph-targets-array\" count=\"0\"",
         "Morph controller Strip-morph lists no targets",
         {}},
        {"a target with fewer positions than its base", wide, wideOfFivePositions,
         "Morph target \"Wide\" of controller Strip-morph is left out: its vertex count or layout does not match its "
         "base's",
         {"Strip-lean"}},
        {"two targets of one name", "<geometry id=\"Strip-lean\">", "<geometry id=\"Strip-lean\" name=\"Wide\">",
         "Morph target \"Wide\" of controller Strip-morph is left out: its mesh has a shape of that name already",
         {"Wide"}},
        {"weights beyond 0 to 1", "0 0  1 0.5  0 1</float_array>", "0 0  1 0.5  0 1.5</float_array>",
         "Weights of morph target Strip-lean of controller Strip-morph lie outside 0 to 1: clamped",
         {"Wide", "Strip-lean"}},
        {"fewer weights than keys",
         "count=\"6\">0 0  1 0.5  0 1</float_array>\n        <technique_common><accessor "
         "source=\"#Strip-morph-anim-output-array\" count=\"3\"",
         "count=\"5\">0 0  1 0.5  0</float_array>\n        <technique_common><accessor "
         "source=\"#Strip-morph-anim-output-array\" count=\"2\"",
         "The morph weight channel Strip-morph/MORPH_WEIGHT does not hold one weight a key for each target it "
         "animates: the weights keep still",
         {"Wide", "Strip-lean"}},
        {"a channel without its sampler", "<channel source=\"#Strip-morph-anim-sampler\"",
         "<channel source=\"#Nothing\"",
         "The morph weight channel Strip-morph/MORPH_WEIGHT has no key times and weights to read: the weights keep "
         "still",
         {"Wide", "Strip-lean"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The log outlives each run, so warnings of the previous case would otherwise be compared
        // with this one's.
        framework.Log().Clear();
        ImportRun run(framework->Asset());
        ASSERT_TRUE(Convert(run, Edited(original, c.from, c.to)));
        const QString path = scratch.filePath("strip.dae");
        // The table holds the bare message. The one about clamped weights is logged without the
        // file's path and without a closing full stop, so the prefix and the suffix both depend on
        // its first word.
        const QString prefix = c.warning.startsWith("Weights") ? "Warning: [VelquorVadaRuravIzizod]: "
                                                               : "Warning: [VelquorVadaRuravIzizod]: " + path + ": ";
        const QString suffix = c.warning.startsWith("Weights") ? "" : ".";
        // The whole list is compared, so a second warning fails the case just as a missing one
        // does.
        EXPECT_EQ(framework.Log().LinesStartingWith("Warning: "), QStringList{prefix + c.warning + suffix});
        EXPECT_EQ(PoseNames(run.Mesh()), c.poses);
        for (const Ogre::Pose* pose : run.Mesh()->getPoseList())
            for (const auto& offset : pose->getVertexOffsets())
                EXPECT_TRUE(std::isfinite(offset.second.length()));
    }
}

TEST_F(ShapeKeys, AMorphOfNoGeometryIsLeftOutWithAWarning)
{
    QByteArray bytes = ReadBytes(FixturePath("morph_chain.dae"));
    bytes.replace("<morph source=\"#Strip-mesh\"", "<morph source=\"#Nothing\"");
    ImportRun run(framework->Asset());
    // The result is not checked: the test asks only for the warning and for no poses, whether or
    // not the import succeeds.
    Convert(run, bytes);
    EXPECT_TRUE(framework.Log().Contains(
        "Warning: [VelquorVadaRuravIzizod]: " + scratch.filePath("strip.dae") +
        ": Morph controller Strip-morph deforms \"Nothing\", which is no geometry of the file: its targets are left "
        "out."));
    // Mesh() is null when the import assigned none, and then there are no poses to look at.
    if (run.Mesh())
        EXPECT_TRUE(run.Mesh()->getPoseList().empty());
}

TEST_F(ShapeKeys, AvatarsOfBlenderAndOtherToolsConvertWithTheirShapes)
{
    const QString wild = QDir(QString(VELQUOR_SOURCE_DIR) + "/../shared/corpus/wild").absolutePath();
    const struct
    {
        QString path;
        QStringList poses;
        QStringList animations; // of the mesh
    } cases[] = {
        {FixturePath("shape_keys_blender.dae"), {"Smile", "JawOpen", "Blink"}, {}},
        {wild + "/three_skin_and_morph/skin_and_morph.dae", {"target__pCylinderShape1"}, {}},
        {wild + "/cts_core_morphing_plus_skinning_plus_physics_animation/"
                "morphing_plus_skinning_plus_physics_animation.dae",
         {"pCylinderShape1"},
         {"animation"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path.toStdString());
        // The wild corpus lies outside the source folder and may be absent. Moving on to the next
        // case keeps the others running, where GTEST_SKIP would leave the whole test.
        if (!QFile::exists(c.path))
        {
            std::cout << "[ SKIPPED  ] " << c.path.toStdString() << " is absent\n";
            continue;
        }
        ImportRun run(framework->Asset());
        ASSERT_TRUE(run.FromFile(c.path));
        const Ogre::MeshPtr mesh = run.Mesh();
        EXPECT_EQ(PoseNames(mesh), c.poses);
        // A pose can exist under the right name and still move nothing, which the comparison of
        // names alone would not show.
        for (const Ogre::Pose* pose : mesh->getPoseList())
            EXPECT_FALSE(pose->getVertexOffsets().empty()) << pose->getName();
        QStringList animations;
        for (unsigned short a = 0; a < mesh->getNumAnimations(); ++a)
            animations << QString::fromStdString(mesh->getAnimation(a)->getName());
        EXPECT_EQ(animations, c.animations);
    }
}

TEST_F(ShapeKeys, BlenderShapeKeysMoveTheirVerticesAsFarAsTheScriptMovedThem)
{
    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(FixturePath("shape_keys_blender.dae")));
    // make_shape_key_avatar.py: JawOpen lowers by 0.2, Blink moves by 0.05 (lengths survive the
    // up-axis rotation).
    const struct
    {
        const char* pose;
        float length;
    } cases[] = {{"JawOpen", 0.2f}, {"Blink", 0.05f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pose);
        const Ogre::Pose* pose = run.Mesh()->getPose(c.pose);
        ASSERT_TRUE(pose);
        // Without this the loop below would pass for a pose that moves no vertex at all.
        ASSERT_FALSE(pose->getVertexOffsets().empty());
        // Every stored offset must have the full length, so a vertex moved part of the way fails,
        // and so does a stored zero: for JawOpen each length must lie within 0.00001 of 0.2.
        for (const auto& offset : pose->getVertexOffsets())
            EXPECT_NEAR(offset.second.length(), c.length, 1e-5f);
    }
}

TEST(ColladaMorphReaderTest, DocumentsWithoutMorphsAreLeftAsTheyAre)
{
    const QByteArray bytes = ReadBytes(FixturePath("skinned_two_bones.dae"));
    EXPECT_TRUE(ColladaMorphReader::Read(bytes.constData(), bytes.size()).Empty());
    // A plain search for the tag's text would hit this comment, yet the result must still be
    // empty.
    const QByteArray commented = "<!-- a <morph> in a comment -->" + bytes;
    const ColladaMorphs morphs = ColladaMorphReader::Read(commented.constData(), commented.size());
    EXPECT_TRUE(morphs.Empty());
}

TEST_F(ShapeKeys, TheCheckFindsEachPoseAtFullWeightOnItsTargetAndAStrayOffset)
{
    for (const char* fixture : {"morph_chain.dae", "morph_beside_skin.dae", "shape_keys_blender.dae"})
    {
        SCOPED_TRACE(fixture);
        ImportRun run(framework->Asset());
        ASSERT_TRUE(run.FromFile(FixturePath(fixture)));
        DeformationCheck check;
        ASSERT_TRUE(check.Open(FixturePath(fixture), run.Mesh(), run.Skeleton()));
        // The skin moves as its source's, shapes and all.
        for (const AnimationDeviation& deviation : check.CompareAll())
            EXPECT_LT(deviation.maxDeviation, DeformationCheck::Tolerance) << deviation.name;
        const std::vector<PoseDeviation> poses = check.ComparePoses();
        // Equal counts make sure that no pose was passed over, which the loop below could not
        // notice.
        ASSERT_EQ(poses.size(), run.Mesh()->getPoseList().size());
        for (const PoseDeviation& pose : poses)
            EXPECT_LT(pose.maxDeviation, DeformationCheck::PoseTolerance) << pose.name;

        // An offset half as long as it should be is seen.
        Ogre::Pose* first = run.Mesh()->getPose(0);
        ASSERT_FALSE(first->getVertexOffsets().empty());
        // This changes the pose inside the mesh itself, so it has to come after the comparisons
        // that expect a match. An offset of (0.5, 0, 0) becomes (0.25, 0, 0) and leaves its vertex
        // 0.25 short of the target.
        first->_getVertexOffsets().begin()->second *= 0.5f;
        // The poses are compared anew, because the results above were taken before the change; the
        // first entry is read as that of pose 0.
        EXPECT_GT(check.ComparePoses().front().maxDeviation, DeformationCheck::PoseTolerance);
    }
}
