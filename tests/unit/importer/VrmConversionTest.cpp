/*
 * Checks how the expressions and humanoid names of a VRM file are carried onto an Ogre mesh and
 * skeleton built by hand. Shape poses go onto submeshes first, since expressions refer to them by
 * position, and the conversion then adds one summed pose per expression and affected submesh. What
 * cannot be converted is left out with a warning, so the tests compare the log's warnings as well
 * as the poses or bone map. The mesh or skeleton is removed from Ogre's manager at the end.
 */
#include "importer/VrmConversion.h"
#include "platform/render/OgreAssetSupport.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/importer/ModelTestSupport.h"

#include <OgreMeshManager.h>
#include <OgrePose.h>
#include <OgreSkeletonManager.h>

#include <gtest/gtest.h>

namespace
{
// Expected warnings are compared as whole lines, so this has to match the log's text exactly,
// including the file name the tests pass in.
const QString Prefix = "Warning: [VelquorVadaRuravIzizod]: avatar.vrm: ";

using Offsets = Ogre::Pose::VertexOffsetMap;

// target follows Ogre's numbering: 0 is the shared geometry and n is submesh n - 1. Empty normals
// make a pose that reports having none.
Ogre::Pose* AddPose(Ogre::Mesh& mesh, unsigned short target, const std::string& name, const Offsets& offsets,
                    const Offsets& normals)
{
    Ogre::Pose* pose = mesh.createPose(target, name);
    pose->_getVertexOffsets() = offsets;
    pose->_getNormals() = normals;
    return pose;
}

// The poses of the mesh named name, by target.
std::map<unsigned short, const Ogre::Pose*> PosesNamed(const Ogre::Mesh& mesh, const std::string& name)
{
    // A later pose of the same name and target replaces an earlier one, so the size of the result
    // counts targets, not poses.
    std::map<unsigned short, const Ogre::Pose*> poses;
    for (const Ogre::Pose* pose : mesh.getPoseList())
        if (pose->getName() == name)
            poses[pose->getTarget()] = pose;
    return poses;
}
} // namespace

TEST(VrmConversionTest, ExpressionPosesHoldTheWeightedSumOfTheirTargets)
{
    EnsureOgreStarted();
    TestFramework framework;
    Ogre::MeshPtr mesh = CreateTestMesh();
    // Submeshes 0 and 1 come from glTF mesh 0 (two primitives), submesh 2 from mesh 1, submesh 3 from none.
    for (int s = 0; s < 4; ++s)
        mesh->createSubMesh();
    // The order of adding matters: a morph target's index is its place among the poses of one
    // submesh. For target 1, "wide" is 0, "round" 1 and "held" 2, although poses of other
    // submeshes are added in between.
    AddPose(*mesh, 1, "wide", {{0, {1, 0, 0}}, {2, {0, 2, 0}}}, {{0, {0, 0, 1}}, {2, {0, 0, 0}}});
    AddPose(*mesh, 1, "round", {{2, {0, 1, 0}}, {3, {4, 0, 0}}, {5, {-2, 0, 0}}},
            {{2, {1, 0, 0}}, {3, {0, 0, 0}}, {5, {0, 0, 0}}});
    AddPose(*mesh, 2, "wide", {{1, {0, 0, 8}}}, {});
    AddPose(*mesh, 2, "round", {{1, {0, 0, 4}}}, {});
    AddPose(*mesh, 3, "", {{0, {1, 1, 1}}}, {});
    AddPose(*mesh, 1, "held", {{5, {1, 0, 0}}}, {{5, {0, 0, 0}}});

    const std::vector<VrmExtension::Expression> expressions = {
        {"ou", false, {{0, 0, 0.5f}, {0, 1, 0.25f}, {1, 0, 1.0f}}},
        {"wide", false, {{0, 1, 1.0f}}},
        {"missing", false, {{0, 3, 1.0f}, {2, 0, 1.0f}}},
        {"cancel", false, {{0, 1, 0.5f}, {0, 2, 1.0f}}},
    };
    // The list gives the glTF mesh of each submesh, so a weight on mesh 0 reaches pose targets 1
    // and 2, and one on mesh 1 reaches target 3.
    VrmConversion::AddExpressionPoses(*mesh, {0, 0, 1, -1}, expressions, "avatar.vrm");

    const auto ou = PosesNamed(*mesh, "ou");
    ASSERT_EQ(ou.size(), 3u);
    // Vertex 2 is moved by both shapes: 0.5 * 2 + 0.25 * 1 = 1.25. A vertex in only one shape gets
    // that shape's share alone, as vertex 3 with 0.25 * 4 = 1.
    EXPECT_EQ(ou.at(1)->getVertexOffsets(),
              (Offsets{{0, {0.5f, 0, 0}}, {2, {0, 1.25f, 0}}, {3, {1, 0, 0}}, {5, {-0.5f, 0, 0}}}));
    // Vertices 3 and 5 keep their zero normals, because their offsets are not zero: both maps hold
    // the same vertices.
    EXPECT_EQ(ou.at(1)->getNormals(), (Offsets{{0, {0, 0, 0.5f}}, {2, {0.25f, 0, 0}}, {3, {0, 0, 0}}, {5, {0, 0, 0}}}));
    EXPECT_EQ(ou.at(2)->getVertexOffsets(), (Offsets{{1, {0, 0, 5}}}));
    EXPECT_FALSE(ou.at(2)->getIncludesNormals());
    EXPECT_EQ(ou.at(3)->getVertexOffsets(), (Offsets{{0, {1, 1, 1}}}));
    EXPECT_TRUE(PosesNamed(*mesh, "missing").empty());
    EXPECT_EQ(PosesNamed(*mesh, "wide").size(), 2u) << "only the shape poses of that name";
    // Morph target 2 of mesh 0 exists on submesh 0 only ("held"): its pose cancels "round"'s move of vertex 5.
    const auto cancel = PosesNamed(*mesh, "cancel");
    ASSERT_EQ(cancel.size(), 2u);
    // Vertex 5 sums to 0.5 * -2 + 1 * 1 = 0 and has a zero normal, so it is in neither map.
    EXPECT_EQ(cancel.at(1)->getVertexOffsets(), (Offsets{{2, {0, 0.5f, 0}}, {3, {2, 0, 0}}}));
    EXPECT_EQ(cancel.at(1)->getNormals(), (Offsets{{2, {0.5f, 0, 0}}, {3, {0, 0, 0}}}));
    // Only "round" counts here, 0.5 * 4 = 2. That "held" is absent from this submesh gives no
    // warning, as another submesh of mesh 0 has it.
    EXPECT_EQ(cancel.at(2)->getVertexOffsets(), (Offsets{{1, {0, 0, 2}}}));
    EXPECT_EQ(framework.Log().LinesStartingWith("Warning: "),
              (QStringList{Prefix + "VRM expression wide is left out: the mesh has a pose of that name already",
                           Prefix + "VRM expression missing: morph target 3 of mesh 0 made no pose, left out",
                           Prefix + "VRM expression missing: morph target 0 of mesh 2 made no pose, left out"}));
    Ogre::MeshManager::getSingleton().remove(mesh);
}

TEST(VrmConversionTest, ExpressionsBeyondTheSumLimitAreLeftOut)
{
    EnsureOgreStarted();
    TestFramework framework;
    Ogre::MeshPtr mesh = CreateTestMesh();
    mesh->createSubMesh();
    // A quarter of the limit, so that four expressions reach it and a fifth would pass it.
    const size_t vertices = VrmConversion::MaxSummedChanges / 4;
    // Keys are added in ascending order, so the hint at the end spares a search for each of the
    // many vertices.
    Offsets offsets;
    for (size_t v = 0; v < vertices; ++v)
        offsets.emplace_hint(offsets.end(), v, Ogre::Vector3(1, 0, 0));
    AddPose(*mesh, 1, "", offsets, {});
    std::vector<VrmExtension::Expression> expressions;
    for (const char* name : {"a", "i", "u", "e", "o", "blink"})
        expressions.push_back({name, false, {{0, 0, 1.0f}}});

    VrmConversion::AddExpressionPoses(*mesh, {0}, expressions, "avatar.vrm");

    // The shape pose and the four expressions a, i, u and e. Reaching the limit exactly is still
    // allowed.
    EXPECT_EQ(mesh->getPoseList().size(), 5u);
    EXPECT_EQ(PosesNamed(*mesh, "e").size(), 1u);
    EXPECT_EQ(PosesNamed(*mesh, "o").size(), 0u);
    // One warning covers both o and blink.
    EXPECT_EQ(framework.Log().LinesStartingWith("Warning: "),
              QStringList{Prefix + "VRM expression o and those after it are left out: the expressions would sum more "
                                   "than 4194304 vertex changes"});
    Ogre::MeshManager::getSingleton().remove(mesh);
}

TEST(VrmConversionTest, HumanoidNamesTheSkeletonsBonesOnly)
{
    EnsureOgreStarted();
    TestFramework framework;
    Ogre::SkeletonPtr skeleton = OgreAssetSupport::NewManualSkeleton(UniqueOgreName("vrm.skeleton"));
    skeleton->createBone("Hips");
    skeleton->createBone("nodes[1]");
    const QMap<QString, QString> humanoid = {{"hips", "Hips"}, {"spine", "nodes[1]"}, {"head", "Head"}};

    EXPECT_EQ(VrmConversion::HumanoidBones(humanoid, skeleton, "avatar.vrm"),
              (QMap<QString, QString>{{"hips", "Hips"}, {"spine", "nodes[1]"}}));
    // Without a skeleton no name can be matched, so the result is empty and the second warning
    // lists the whole map.
    EXPECT_TRUE(VrmConversion::HumanoidBones(humanoid, Ogre::SkeletonPtr(), "avatar.vrm").isEmpty());
    const QString warning = Prefix + "The VRM humanoid names nodes that are no bones of the skeleton, left out: ";
    // Names are listed in the key order of QMap, head before hips, not in the order written above.
    EXPECT_EQ(framework.Log().LinesStartingWith("Warning: "),
              (QStringList{warning + "head (Head)", warning + "head (Head), hips (Hips), spine (nodes[1])"}));
    Ogre::SkeletonManager::getSingleton().remove(skeleton);
}
