// Skeleton conversion on scenes built in code: which nodes become bones, how bones are
// numbered and linked, and how skinned meshes are posed.
#include "importer/VelquorVadaRuravIzizod.h"
#include "platform/render/OgreAssetSupport.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/importer/AiSceneBuilder.h"
#include "tests/support/QtPrinters.h"

#include <OgreBone.h>
#include <OgreSkeletonManager.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Works on a copy because aiMatrix4x4::Inverse inverts in place, so the caller's matrix survives.
// The tests use it to turn a joint's world transform into its offset matrix.
aiMatrix4x4 Inverse(aiMatrix4x4 matrix)
{
    return matrix.Inverse();
}

// The node walks of one import up to the bone flags.
void FlagBones(VelquorVadaRuravIzizod& importer, const AiSceneBuilder& builder)
{
    // Collecting has to come first: it makes the boneNodes entries that the flags are stored in,
    // and flagging a name without an entry only logs a warning.
    importer.CollectNodes(builder.Scene(), builder.Root());
    importer.FlagNeededNodes(builder.Scene(), builder.Root());
}

QStringList NeededNodes(const VelquorVadaRuravIzizod& importer)
{
    // The names come out in the container's own order, which the expected lists below follow:
    // capitals sort before small letters, so "root" stands last.
    QStringList names;
    for (const auto& [name, needed] : importer.boneNodes)
        if (needed)
            names << QString::fromStdString(name);
    return names;
}

QStringList BoneTable(const VelquorVadaRuravIzizod& importer)
{
    // Lists the joints that the meshes name, flagged or not, so a joint without a node shows up
    // here but not in NeededNodes.
    QStringList names;
    for (const auto& entry : importer.bonesByName)
        names << QString::fromStdString(entry.first);
    return names;
}

// A fresh manual skeleton for the importer, removed again by the fixture.
class SkeletonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ogre has to be running before a skeleton can be made through its manager.
        EnsureOgreStarted();
        NewSkeleton();
    }
    void TearDown() override { DropSkeleton(); }

    void NewSkeleton()
    {
        // The serial gives each skeleton a name of its own, since Ogre's resource manager does not
        // take two resources of one name in a group.
        importer.skeleton = OgreAssetSupport::NewManualSkeleton("skeleton-test-" + std::to_string(++serial));
    }
    void DropSkeleton()
    {
        // Copies the name first, because the skeleton can't be asked for it once the importer's
        // pointer is gone.
        const std::string name = importer.skeleton->getName();
        // Gives up the importer's reference before the manager drops its own, so that the importer
        // does not keep the removed skeleton alive.
        importer.skeleton.reset();
        Ogre::SkeletonManager::getSingleton().remove(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    }

    // Flags, creates and links the bones of the scene on a fresh importer state.
    void BuildBones(const AiSceneBuilder& builder)
    {
        // CollectNodes keeps flags that are already set, so entries left from an earlier scene
        // would turn into bones of this one unless they are cleared here.
        importer.boneNodes.clear();
        importer.bonesByName.clear();
        FlagBones(importer, builder);
        // Handles are given out from this counter; it restarts at 0 because BonesByHandle reads
        // the bones from handle 0 upwards.
        importer.State().nextBoneHandle = 0;
        // Creates all bones before any is linked, since LinkBones looks for bones that must
        // already exist. The parents that ParentOf reports come from the second walk.
        importer.CreateBones(builder.Scene(), builder.Root());
        importer.LinkBones(builder.Scene(), builder.Root());
    }

    // Reads by handle rather than by name, so the result shows the numbering itself. It relies on
    // handles that run from 0 to the bone count without a gap.
    QStringList BonesByHandle() const
    {
        QStringList names;
        for (unsigned short h = 0; h < importer.skeleton->getNumBones(); ++h)
            names << QString::fromStdString(importer.skeleton->getBone(h)->getName());
        return names;
    }

    QString ParentOf(const std::string& bone) const
    {
        // Ogre gives a null parent for a root bone; the text in brackets stands for that and can't
        // be mistaken for a node called "root".
        const Ogre::Node* parent = importer.skeleton->getBone(bone)->getParent();
        return parent ? QString::fromStdString(parent->getName()) : QStringLiteral("(root)");
    }

    // Static because GoogleTest builds a new fixture object for each test: a plain member would
    // start over and hand out the same names again.
    static int serial;
    // Declared before the importer, so it is built first and destroyed last and its log covers the
    // importer's whole life.
    TestFramework framework;
    VelquorVadaRuravIzizod importer{nullptr};
};
int SkeletonTest::serial = 0;
} // namespace

// Runs only the collecting and flagging walks, with no Ogre skeleton. Each case compares the
// flagged nodes and the table of joints separately, because a joint can be in the table without
// any node being flagged.
TEST(SkeletonNodes, BoneSelectionRules)
{
    struct Case
    {
        const char* name;
        std::function<void(AiSceneBuilder&)> build;
        // Has to be written in the order NeededNodes returns, not in the order the nodes are
        // added.
        QStringList needed;
        QStringList boneTable;
    };
    const std::vector<Case> cases{
        {"bone below the mesh's node: itself, the mesh's node and its subtree",
         [](AiSceneBuilder& b) {
             // The walk up from Upper ends at Body, the mesh's own node, which is flagged too.
             // Model above it stays out, while Lower is flagged just for being below a joint, with
             // no weight of its own.
             aiNode* model = b.AddNode(b.Root(), "Model");
             aiNode* body = b.AddNode(model, "Body");
             aiMesh* mesh = b.AddMesh(body, "BodyMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
             b.AddBone(mesh, "Upper", {{0, 1.0f}});
             b.AddNode(b.AddNode(body, "Upper"), "Lower");
         },
         {"Body", "Lower", "Upper"}, {"Upper"}},
        {"bone in another branch: up to the mesh node's parent",
         [](AiSceneBuilder& b) {
             // From Hips the walk never meets Body, so it goes on through Armature and ends at
             // Scene, the parent of Body. Body and the root stay unflagged, and Leg comes in as
             // part of the subtree of Hips.
             aiNode* scene = b.AddNode(b.Root(), "Scene");
             aiNode* hips = b.AddNode(b.AddNode(scene, "Armature"), "Hips");
             b.AddNode(hips, "Leg");
             aiMesh* mesh = b.AddMesh(b.AddNode(scene, "Body"), "BodyMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
             b.AddBone(mesh, "Hips", {{0, 1.0f}});
         },
         {"Armature", "Hips", "Leg", "Scene"}, {"Hips"}},
        {"mesh at the root: up to the root",
         [](AiSceneBuilder& b) {
             // The mesh's node is the root itself, so the walk from Hips passes Armature and flags
             // the root as its last node.
             b.AddNode(b.AddNode(b.Root(), "Armature"), "Hips");
             aiMesh* mesh = b.AddMesh(b.Root(), "RootMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
             b.AddBone(mesh, "Hips", {{0, 1.0f}});
         },
         {"Armature", "Hips", "root"}, {"Hips"}},
        {"bone without a node: in the table, nothing flagged",
         [](AiSceneBuilder& b) {
             // No node is called Ghost, so there is nowhere to start a walk. The joint still gets
             // its table entry, and the check at the end of the loop shows that this is not
             // logged.
             aiMesh* mesh = b.AddMesh(b.AddNode(b.Root(), "Body"), "BodyMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
             b.AddBone(mesh, "Ghost", {{0, 1.0f}});
         },
         {}, {"Ghost"}},
        {"meshes without bones: no bones",
         [](AiSceneBuilder& b) {
             // The node Hips has a name typical of a joint, but names count for nothing here:
             // without a mesh bone that refers to it, it is not flagged.
             b.AddMesh(b.AddNode(b.Root(), "Body"), "BodyMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
             b.AddNode(b.Root(), "Hips");
         },
         {}, {}},
        {"null bone entries are skipped",
         [](AiSceneBuilder& b) {
             aiNode* body = b.AddNode(b.Root(), "Body");
             aiMesh* mesh = b.AddMesh(body, "BodyMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
             b.AddBone(mesh, "A", {{0, 1.0f}});
             // Frees the bone by hand before its slot is cleared, as the scene can no longer reach
             // it afterwards. B is added behind the null slot, so the walk has to go on past the
             // gap and not stop there.
             delete mesh->mBones[0];
             mesh->mBones[0] = nullptr;
             b.AddBone(mesh, "B", {{0, 1.0f}});
             b.AddNode(body, "B");
         },
         {"B", "Body"}, {"B"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new framework for each case keeps the log of one case out of the check of the next.
        TestFramework framework;
        AiSceneBuilder builder;
        c.build(builder);
        VelquorVadaRuravIzizod importer(nullptr);
        FlagBones(importer, builder);
        EXPECT_EQ(NeededNodes(importer), c.needed);
        EXPECT_EQ(BoneTable(importer), c.boneTable);
        EXPECT_TRUE(framework.Log().Lines().isEmpty()) << framework.Log().Lines().join('\n').toStdString();
    }
}

// FlagAnimatedNodes runs after the joint flags and adds nodes whose animation moves vertices that
// no joint carries. It returns only the animated nodes it adds; the ancestors flagged along with
// them show up in NeededNodes alone.
TEST(SkeletonNodes, AnimatedNodesThatMoveVerticesOfTheirNodeBecomeBones)
{
    struct Case
    {
        const char* name;
        std::function<void(AiSceneBuilder&, aiAnimation*)> build;
        QStringList needed;
        std::vector<std::string> animated; // what FlagAnimatedNodes reports
    };
    const std::vector<aiVector3D> triangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Two different position keys, so the channel really moves its node by 1 along x.
    const std::vector<aiVectorKey> moving{aiVectorKey(0, aiVector3D(0, 0, 0)), aiVectorKey(1, aiVector3D(1, 0, 0))};
    const std::vector<Case> cases{
        {"no bones: the animated node and its ancestors, not the still mesh's node nor the one below",
         [&](AiSceneBuilder& b, aiAnimation* animation) {
             // Pivot holds the mesh but is not flagged: it is still relative to Turntable, so a
             // bone for Turntable is enough to move the box. Stage and the root are flagged as
             // ancestors, but have no channel and are not reported.
             aiNode* turntable = b.AddNode(b.AddNode(b.Root(), "Stage"), "Turntable");
             b.AddMesh(b.AddNode(turntable, "Pivot"), "Box", triangle, {0, 1, 2});
             b.AddMesh(b.AddNode(b.Root(), "Still"), "Floor", triangle, {0, 1, 2});
             b.AddChannel(animation, "Turntable", moving);
         },
         {"Stage", "Turntable", "root"}, {"Turntable"}},
        {"animated nodes one below the other: the nodes between them too, each reported once",
         [&](AiSceneBuilder& b, aiAnimation* animation) {
             aiNode* lower = b.AddNode(b.AddNode(b.AddNode(b.Root(), "Upper"), "Between"), "Lower");
             b.AddMesh(lower, "Box", triangle, {0, 1, 2});
             // Lower has two channels here and Upper has one, yet the result names each node once.
             b.AddChannel(animation, "Lower", moving);
             b.AddChannel(animation, "Upper", moving);
             b.AddChannel(animation, "Lower", moving);
         },
         {"Between", "Lower", "Upper", "root"}, {"Lower", "Upper"}},
        {"in a skinned model: an animated prop up to the nearest bone",
         [&](AiSceneBuilder& b, aiAnimation* animation) {
             // The joint Hips has already flagged everything up to the root, the parent of Body.
             // The walk up from Prop therefore meets a bone at once, and only Prop is new.
             b.AddNode(b.AddNode(b.Root(), "Armature"), "Hips");
             aiMesh* body = b.AddMesh(b.AddNode(b.Root(), "Body"), "BodyMesh", triangle, {0, 1, 2});
             b.AddBone(body, "Hips", {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}});
             b.AddMesh(b.AddNode(b.Root(), "Prop"), "PropMesh", triangle, {0, 1, 2});
             b.AddChannel(animation, "Prop", moving);
         },
         {"Armature", "Hips", "Prop", "root"}, {"Prop"}},
        {"an animated node over a skin's vertex that no bone weights",
         [&](AiSceneBuilder& b, aiAnimation* animation) {
             b.AddNode(b.AddNode(b.Root(), "Armature"), "Hips");
             aiMesh* body = b.AddMesh(b.AddNode(b.Root(), "Body"), "BodyMesh", triangle, {0, 1, 2});
             // Vertex 2 has no weight but is used by the face, so it follows the node Body. An
             // animation of that node moves it, which makes Body a bone although its mesh is
             // skinned.
             b.AddBone(body, "Hips", {{0, 1.0f}, {1, 1.0f}});
             b.AddChannel(animation, "Body", moving);
         },
         {"Armature", "Body", "Hips", "root"}, {"Body"}},
        {"nothing new: an animated joint, a node without meshes, a node over a wholly weighted skin",
         [&](AiSceneBuilder& b, aiAnimation* animation) {
             b.AddNode(b.AddNode(b.Root(), "Armature"), "Hips");
             aiMesh* body = b.AddMesh(b.AddNode(b.Root(), "Body"), "BodyMesh", triangle, {0, 1, 2});
             b.AddBone(body, "Hips", {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}});
             b.AddNode(b.Root(), "Camera");
             // Four channels that add nothing: Hips is a bone already, Camera has no mesh below
             // it, all three vertices of Body's mesh are weighted, and Nowhere names no node. None
             // of them is logged.
             b.AddChannel(animation, "Hips", moving);
             b.AddChannel(animation, "Camera", moving);
             b.AddChannel(animation, "Body", moving);
             b.AddChannel(animation, "Nowhere", moving);
         },
         {"Armature", "Hips", "root"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestFramework framework;
        AiSceneBuilder builder;
        c.build(builder, builder.AddAnimation("move", 1.0, 1.0));
        VelquorVadaRuravIzizod importer(nullptr);
        FlagBones(importer, builder);
        // Depends on the joint flags set just before: a node that is already flagged is not
        // reported, which is how the last case comes to an empty list.
        EXPECT_EQ(importer.FlagAnimatedNodes(builder.Scene()), c.animated);
        EXPECT_EQ(NeededNodes(importer), c.needed);
        EXPECT_EQ(importer.HasNeededNodes(), !c.needed.isEmpty());
        EXPECT_TRUE(framework.Log().Lines().isEmpty()) << framework.Log().Lines().join('\n').toStdString();
    }
}

TEST(SkeletonNodes, BoneTableKeepsTheLastBoneOfAName)
{
    TestFramework framework;
    AiSceneBuilder builder;
    aiNode* body = builder.AddNode(builder.Root(), "Body");
    builder.AddNode(body, "Hips");
    aiMesh* first = builder.AddMesh(body, "One", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    aiMesh* second = builder.AddMesh(body, "Two", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    builder.AddBone(first, "Hips", {{0, 1.0f}});
    aiBone* last = builder.AddBone(second, "Hips", {{0, 1.0f}});
    VelquorVadaRuravIzizod importer(nullptr);
    FlagBones(importer, builder);
    // Compares addresses, since the two joints have the same name and the same weights and only
    // the pointer tells which mesh the entry came from.
    EXPECT_EQ(importer.bonesByName.at("Hips"), last);
}

TEST(SkeletonNodes, FlagsAndDerivedTransforms)
{
    TestFramework framework;
    AiSceneBuilder builder;
    builder.Root()->mTransformation = AiSceneBuilder::Translation(1, 0, 0);
    aiNode* a = builder.AddNode(builder.Root(), "A", AiSceneBuilder::Translation(0, 2, 0));
    builder.AddNode(a, "Twin", AiSceneBuilder::Translation(0, 0, 3));
    // Shares its name with the node below A but stands elsewhere, at (6, 5, 5) in the world, so a
    // mix-up of the two shows in the derived transform.
    builder.AddNode(builder.Root(), "Twin", AiSceneBuilder::Translation(5, 5, 5));
    VelquorVadaRuravIzizod importer(nullptr);
    importer.CollectNodes(builder.Scene(), builder.Root());
    importer.FlagNodeAsNeeded("Twin");
    // Collecting again keeps existing flags; nodes that share a name share the entry.
    importer.CollectNodes(builder.Scene(), builder.Root());
    // Four nodes give three entries: root, A and the one that both Twins share.
    EXPECT_EQ(importer.boneNodes.size(), 3u);
    EXPECT_TRUE(importer.IsNodeNeeded("Twin"));
    EXPECT_FALSE(importer.IsNodeNeeded("A"));
    EXPECT_FALSE(importer.IsNodeNeeded("Nobody"));
    importer.FlagNodeAsNeeded("Nobody");
    // The log holds this one line only, so asking IsNodeNeeded about an unknown name above
    // answered false without a warning, while flagging an unknown name warns and adds nothing.
    EXPECT_EQ(framework.Log().Lines(), QStringList{"Warning: Flagging as needed failed to find bone: Nobody"});

    // The last argument is the world transform of the node passed in, here the root's own. Each
    // child multiplies its transform onto that of its parent, so the first Twin gets (1, 0, 0) +
    // (0, 2, 0) + (0, 0, 3) = (1, 2, 3).
    importer.ComputeDerivedTransforms(builder.Scene(), builder.Root(), builder.Root()->mTransformation);
    EXPECT_EQ(importer.derivedTransforms.at("root"), AiSceneBuilder::Translation(1, 0, 0));
    EXPECT_EQ(importer.derivedTransforms.at("A"), AiSceneBuilder::Translation(1, 2, 0));
    // The first node of a name in walk order gives the entry.
    EXPECT_EQ(importer.derivedTransforms.at("Twin"), AiSceneBuilder::Translation(1, 2, 3));
}

TEST_F(SkeletonTest, BonesNumberedInWalkOrderWithParentsAndRoots)
{
    AiSceneBuilder builder;
    aiNode* armature = builder.AddNode(builder.Root(), "Armature");
    aiNode* hips = builder.AddNode(armature, "Hips");
    // FootL is weighted by no mesh; it becomes a bone because it lies below the joint LegL.
    builder.AddNode(builder.AddNode(hips, "LegL"), "FootL");
    builder.AddNode(hips, "LegR");
    aiNode* prop = builder.AddNode(builder.Root(), "Prop");
    aiNode* body = builder.AddNode(armature, "Body");
    aiMesh* mesh = builder.AddMesh(body, "BodyMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    builder.AddBone(mesh, "LegL", {{0, 1.0f}});
    builder.AddBone(mesh, "LegR", {{1, 1.0f}});
    // A second mesh whose bone hangs below the mesh's own node, which is no bone's child.
    aiMesh* propMesh = builder.AddMesh(prop, "PropMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    builder.AddNode(prop, "Handle");
    builder.AddBone(propMesh, "Handle", {{0, 1.0f}});
    BuildBones(builder);

    // The walk goes depth first, so FootL is numbered before LegR. Body lies inside the walk but
    // is not flagged and uses up no handle.
    EXPECT_EQ(BonesByHandle(), (QStringList{"Armature", "Hips", "LegL", "FootL", "LegR", "Prop", "Handle"}));
    EXPECT_EQ(ParentOf("Armature"), "(root)");
    EXPECT_EQ(ParentOf("Hips"), "Armature");
    EXPECT_EQ(ParentOf("FootL"), "LegL");
    EXPECT_EQ(ParentOf("LegR"), "Hips");
    // The walk up from Handle ends at Prop, its mesh's own node, so the root is not flagged and
    // the skeleton has two root bones.
    EXPECT_EQ(ParentOf("Prop"), "(root)");
    EXPECT_EQ(ParentOf("Handle"), "Prop");
    EXPECT_FALSE(importer.skeleton->hasBone("Body"));
    EXPECT_TRUE(framework.Log().Lines().isEmpty());
}

TEST_F(SkeletonTest, IdentityTestAndLocalPose)
{
    struct Case
    {
        const char* name;
        aiMatrix4x4 transform;
        Ogre::Vector3 position;
        Ogre::Quaternion orientation;
        Ogre::Vector3 scale;
    };
    // Each changed element stays within 0.01 of the identity: 1.0099 and 0.991 on the diagonal,
    // 0.0099 beside it, and 0.01 and -0.005 in the translation. The bone is expected at exactly
    // the default pose, not at these small values.
    aiMatrix4x4 nearIdentity = AiSceneBuilder::Translation(0.01f, -0.005f, 0.0f);
    nearIdentity.a1 = 1.0099f;
    nearIdentity.c3 = 0.991f;
    nearIdentity.a2 = 0.0099f;
    // The product turns first and moves second, so the translation is not turned and the bone's
    // position stays (1, 2, 3).
    aiMatrix4x4 posed = AiSceneBuilder::Translation(1, 2, 3) * AiSceneBuilder::RotationZ(90);
    aiMatrix4x4 scaled;
    aiMatrix4x4::Scaling(aiVector3D(2, 2, 2), scaled);
    const Ogre::Quaternion quarterTurn(Ogre::Degree(90), Ogre::Vector3::UNIT_Z);
    const std::vector<Case> cases{
        {"identity within 0.01 keeps Ogre's default pose", nearIdentity, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY,
         Ogre::Vector3::UNIT_SCALE},
        {"just beyond 0.01 is a pose", AiSceneBuilder::Translation(0.011f, 0, 0), Ogre::Vector3(0.011f, 0, 0),
         Ogre::Quaternion::IDENTITY, Ogre::Vector3::UNIT_SCALE},
        {"translation and rotation", posed, Ogre::Vector3(1, 2, 3), quarterTurn, Ogre::Vector3::UNIT_SCALE},
        {"scale", scaled, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY, Ogre::Vector3(2, 2, 2)},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        AiSceneBuilder builder;
        // The bone under test hangs below Body, which is flagged as the mesh's node and is the
        // root bone. That makes the tested bone a child, whose pose comes from its own node alone.
        aiNode* body = builder.AddNode(builder.Root(), "Body");
        const std::string name = "Bone" + std::to_string(i);
        builder.AddNode(body, name, cases[i].transform);
        aiMesh* mesh = builder.AddMesh(body, "BodyMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
        builder.AddBone(mesh, name, {{0, 1.0f}});
        // Body turns up in every case, and Ogre refuses a second bone of one name, so each case
        // needs an empty skeleton.
        DropSkeleton();
        NewSkeleton();
        BuildBones(builder);
        const Ogre::Bone* bone = importer.skeleton->getBone(name);
        EXPECT_TRUE(bone->getPosition().positionEquals(cases[i].position, 1e-5f)) << bone->getPosition();
        EXPECT_TRUE(bone->getOrientation().equals(cases[i].orientation, Ogre::Radian(1e-4f))) << bone->getOrientation();
        // Uses the vector comparison for the scale as well; it allows the given difference on each
        // axis.
        EXPECT_TRUE(bone->getScale().positionEquals(cases[i].scale, 1e-5f)) << bone->getScale();
    }
}

TEST_F(SkeletonTest, RootBonesTakeTheTransformsOfTheNodesAboveThem)
{
    // A Z-up file whose mesh hangs below its armature: the root turns the scene upright and
    // is no bone; the armature is the root bone.
    AiSceneBuilder builder;
    aiMatrix4x4 upright;
    aiMatrix4x4::RotationX(float(-M_PI / 2), upright);
    builder.Root()->mTransformation = upright;
    aiNode* armature = builder.AddNode(builder.Root(), "Armature", AiSceneBuilder::Translation(0, 0, 2));
    aiNode* hips = builder.AddNode(armature, "Hips", AiSceneBuilder::RotationZ(90));
    // Spine is no joint of the mesh; it becomes a bone as part of the subtree of Hips.
    builder.AddNode(hips, "Spine", AiSceneBuilder::Translation(0, 1, 0));
    aiNode* body = builder.AddNode(armature, "Body");
    aiMesh* mesh = builder.AddMesh(body, "BodyMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    builder.AddBone(mesh, "Hips", {{0, 1.0f}});
    BuildBones(builder);

    // Ends the test if the bones differ, because getBone throws for a name the skeleton doesn't
    // have.
    ASSERT_EQ(BonesByHandle(), (QStringList{"Armature", "Hips", "Spine"}));
    // The frame holds only what lies above the root bone, here the root's turn. Armature's own
    // lift by (0, 0, 2) is not part of it.
    EXPECT_EQ(importer.State().rootBoneFrames, (std::map<std::string, aiMatrix4x4>{{"Armature", upright}}));
    // The root bone's transform is its node's world transform: upright and lifted.
    const Ogre::Bone* root = importer.skeleton->getBone("Armature");
    // The turn by -90 degrees about x takes z to y, so the armature's (0, 0, 2) ends at (0, 2, 0).
    EXPECT_TRUE(root->getPosition().positionEquals(Ogre::Vector3(0, 2, 0), 1e-5f)) << root->getPosition();
    EXPECT_TRUE(root->getOrientation().equals(Ogre::Quaternion(Ogre::Degree(-90), Ogre::Vector3::UNIT_X),
                                              Ogre::Radian(1e-4f)))
        << root->getOrientation();
    // Bones below keep their own node's transform.
    EXPECT_TRUE(importer.skeleton->getBone("Hips")->getOrientation().equals(
        Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Z), Ogre::Radian(1e-4f)));
    EXPECT_TRUE(importer.skeleton->getBone("Spine")->getPosition().positionEquals(Ogre::Vector3(0, 1, 0), 1e-5f));
}

TEST_F(SkeletonTest, RefusedBoneSkipsItsSubtreeAndLeavesNoGap)
{
    // Two needed nodes named Twin: Ogre refuses the second bone of that name.
    AiSceneBuilder builder;
    aiNode* body = builder.AddNode(builder.Root(), "Body");
    aiMesh* mesh = builder.AddMesh(body, "BodyMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    builder.AddNode(body, "Twin");
    // Flags are kept by name, so this node counts as needed along with the first Twin. Its child
    // is a joint in its own right, which shows that the skipping goes by position in the tree and
    // not by flags.
    builder.AddNode(builder.AddNode(body, "Twin"), "BelowSecondTwin");
    builder.AddNode(body, "After");
    builder.AddBone(mesh, "Twin", {{0, 1.0f}});
    builder.AddBone(mesh, "After", {{1, 1.0f}});
    builder.AddBone(mesh, "BelowSecondTwin", {{2, 1.0f}});
    BuildBones(builder);

    // Body takes handle 0 and the first Twin handle 1. The refused Twin gives handle 2 back, and
    // After gets it.
    EXPECT_EQ(BonesByHandle(), (QStringList{"Body", "Twin", "After"}));
    const QStringList warnings = framework.Log().LinesStartingWith("Warning: ");
    // One warning only: BelowSecondTwin is passed over without one of its own.
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith("Warning: Failed to create bone \"Twin\" exeption: ")) << warnings[0].toStdString();
    // Something has to follow the fixed text, so that the reason for the refusal reaches the log.
    EXPECT_GT(warnings[0].size(), QString("Warning: Failed to create bone \"Twin\" exeption: ").size());
}

TEST_F(SkeletonTest, BonesBeyondOgresLimitAreRefused)
{
    // A chain of 300 needed nodes: Ogre takes handles 0 to 255, refuses the next, and the
    // rest of the chain lies below the refused one.
    AiSceneBuilder builder;
    aiNode* body = builder.AddNode(builder.Root(), "Body");
    aiMesh* mesh = builder.AddMesh(body, "BodyMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    aiNode* node = body;
    for (int i = 0; i < 300; ++i)
        node = builder.AddNode(node, "Link" + std::to_string(i));
    // A single joint at the top of the chain is enough, since everything below a joint is flagged
    // with it.
    builder.AddBone(mesh, "Link0", {{0, 1.0f}});
    BuildBones(builder);

    // Body takes handle 0, so Link0 has 1 and Link254 has 255, the last one Ogre accepts. Link255
    // would be handle 256 and is refused.
    EXPECT_EQ(importer.skeleton->getNumBones(), 256u);
    // The counter moves on only when a bone has been made, so it equals the bone count even after
    // a refusal.
    EXPECT_EQ(importer.State().nextBoneHandle, 256u);
    const QStringList warnings = framework.Log().LinesStartingWith("Warning: ");
    // The 44 nodes from Link256 to Link299 lie below the refused one and are not tried, so they
    // add no warnings.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("Warning: Failed to create bone \"Link255\" exeption: ")) << warnings[0].toStdString();
}

TEST_F(SkeletonTest, RefusedNodesDoNotRelinkTheBoneOfTheirName)
{
    // Nodes named like an earlier bone node: below the bone itself (which Ogre would take as
    // a loop), and below another bone while the bone of that name has a parent already.
    AiSceneBuilder builder;
    aiNode* a = builder.AddNode(builder.Root(), "A");
    aiMesh* mesh = builder.AddMesh(a, "AMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    aiNode* b = builder.AddNode(a, "B");
    // Has the name of its own grandparent. Linking by name alone would hang bone A below B, which
    // is itself a child of A.
    builder.AddNode(b, "A");
    builder.AddNode(b, "C");
    // The second C comes after the first one in the walk, so the bone C already belongs to B when
    // this node is refused below D.
    builder.AddNode(builder.AddNode(b, "D"), "C");
    builder.AddBone(mesh, "B", {{0, 1.0f}});
    BuildBones(builder);

    EXPECT_EQ(BonesByHandle(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(ParentOf("A"), "(root)");
    EXPECT_EQ(ParentOf("B"), "A");
    EXPECT_EQ(ParentOf("C"), "B");
    EXPECT_EQ(ParentOf("D"), "B");
    const QStringList warnings = framework.Log().LinesStartingWith("Warning: ");
    ASSERT_EQ(warnings.size(), 2) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith("Warning: Failed to create bone \"A\" exeption: "));
    EXPECT_TRUE(warnings[1].startsWith("Warning: Failed to create bone \"C\" exeption: "));
    importer.skeleton->setBindingPose(); // walks the bone tree: must end
}

namespace
{
// Vertex 0 and 1 carry weights, 2 has none but is used by a face, 3 is used by no face.
struct PosingScene
{
    // Owns the scene; body and mesh point into it and are valid only as long as this object lives.
    AiSceneBuilder builder;
    aiNode* body;
    aiMesh* mesh;

    PosingScene()
    {
        body = builder.AddNode(builder.Root(), "Body");
        // The single face uses vertices 0 to 2. The tests decide with their weights which of these
        // are left for the node to place.
        mesh = builder.AddMesh(body, "BodyMesh", {{1, 0, 0}, {0, 1, 0}, {2, 2, 2}, {5, 5, 5}}, {0, 1, 2});
    }
};

bool Near(const aiVector3D& a, const aiVector3D& b)
{
    // Measures the length of the difference, so the errors on all three axes count together.
    return (a - b).Length() < 1e-5f;
}

std::string Text(const aiVector3D& v)
{
    return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
}

// The weights of the mesh's bone of that name, as (vertex, weight); empty without the bone.
std::vector<std::pair<unsigned, float>> WeightsOf(const aiMesh* mesh, const std::string& bone)
{
    // Keeps the order in which the weights are stored, which lets a test look at the last one. If
    // several bones of the mesh share the name, their weights are put in one list.
    std::vector<std::pair<unsigned, float>> weights;
    for (unsigned j = 0; j < mesh->mNumBones; ++j)
        if (mesh->mBones[j]->mName.C_Str() == bone)
            for (unsigned w = 0; w < mesh->mBones[j]->mNumWeights; ++w)
                weights.emplace_back(mesh->mBones[j]->mWeights[w].mVertexId, mesh->mBones[j]->mWeights[w].mWeight);
    return weights;
}

// The bone's binding transform in the skeleton's space, as Ogre derives it.
Ogre::Vector3 BoundPosition(const Ogre::SkeletonPtr& skeleton, const std::string& bone)
{
    return skeleton->getBone(bone)->_getDerivedPosition();
}

class PosingTest : public SkeletonTest
{
protected:
    // The skeleton steps of an import, from the bone flags to the posed meshes.
    void Pose(const AiSceneBuilder& builder)
    {
        // Unlike BuildBones this clears no importer state, so a second call on the same importer
        // needs a Reset and a new skeleton first.
        FlagBones(importer, builder);
        // Needs the flags from the step before, and runs before any bone is made: the skins'
        // offsets decide where joints are bound, which can differ from where their nodes stand.
        importer.ComputeBindingPose(builder.Scene());
        importer.State().nextBoneHandle = 0;
        importer.CreateBones(builder.Scene(), builder.Root());
        importer.LinkBones(builder.Scene(), builder.Root());
        // Ogre keeps each bone's current transform as its binding here. The bones have to be
        // linked by then, as a bone's place in the skeleton depends on its parents.
        importer.skeleton->setBindingPose();
        importer.PoseMeshes(builder.Scene());
    }
};
} // namespace

TEST_F(PosingTest, SceneInTheBindPoseKeepsItsNodesAndVertices)
{
    PosingScene s;
    const aiMatrix4x4 a = AiSceneBuilder::Translation(3, 0, 1) * AiSceneBuilder::RotationZ(30);
    const aiMatrix4x4 b = AiSceneBuilder::RotationZ(-70);
    s.builder.AddNode(s.builder.Root(), "A", a);
    s.builder.AddNode(s.builder.Root(), "B", b);
    // The offset is the inverse of the node's world transform, so node times offset is the
    // identity and the skin leaves its vertices where they are. Vertex 0 is shared 0.4 to 0.6
    // between the joints.
    s.builder.AddBone(s.mesh, "A", {{0, 0.4f}, {1, 1.0f}}, Inverse(a));
    s.builder.AddBone(s.mesh, "B", {{0, 0.6f}}, Inverse(b));
    Pose(s.builder);

    EXPECT_TRUE(Near(s.mesh->mVertices[0], {1, 0, 0})) << Text(s.mesh->mVertices[0]);
    EXPECT_TRUE(Near(s.mesh->mVertices[1], {0, 1, 0})) << Text(s.mesh->mVertices[1]);
    EXPECT_TRUE(Near(s.mesh->mNormals[1], {0, 0, 1}));
    // A pose is held for a node that stands apart from its binding; here both agree, so there is
    // none.
    EXPECT_TRUE(importer.State().heldPoses.empty());
    EXPECT_TRUE(BoundPosition(importer.skeleton, "A").positionEquals(Ogre::Vector3(3, 0, 1), 1e-5f));
    // The vertex that no bone weights stays with its node (the root, a bone here), weighted to it.
    EXPECT_TRUE(Near(s.mesh->mVertices[2], {2, 2, 2})) << Text(s.mesh->mVertices[2]);
    // Vertex 2 is the only entry: the weighted vertices 0 and 1 gain nothing on this bone, and
    // neither does the unused vertex 3.
    EXPECT_EQ(WeightsOf(s.mesh, "root"), (std::vector<std::pair<unsigned, float>>{{2, 1.0f}}));
    // A vertex that no face uses is left alone.
    EXPECT_TRUE(Near(s.mesh->mVertices[3], {5, 5, 5}));
    EXPECT_TRUE(framework.Log().Lines().isEmpty());
}

TEST_F(PosingTest, SceneSavedInAnotherPoseKeepsTheSkinsBindShape)
{
    // Bone A's node is moved by (1, 0, 0) below a parent moved by (0, 0, 10), its offset
    // (0, 0, -10): in the scene it stands 1 along x from where the skin bound it. Bone B, the
    // joint nearest the root, is turned 90 degrees about z and bound so (no offset).
    PosingScene s;
    aiNode* parent = s.builder.AddNode(s.builder.Root(), "Parent", AiSceneBuilder::Translation(0, 0, 10));
    s.builder.AddNode(parent, "A", AiSceneBuilder::Translation(1, 0, 0));
    s.builder.AddNode(s.builder.Root(), "B", AiSceneBuilder::RotationZ(90));
    s.builder.AddBone(s.mesh, "A", {{0, 0.25f}, {1, 0.5f}}, AiSceneBuilder::Translation(0, 0, -10));
    s.builder.AddBone(s.mesh, "B", {{0, 0.75f}, {1, 0.5f}});
    // Posing by the nodes as they stand would bend the mesh: vertex 0 would go to 0.25 x (2, 0, 0)
    // + 0.75 x (0, 1, 0) = (0.5, 0.75, 0). With one placement for the whole skin, the quarter turn
    // of B, it goes to (0, 1, 0).
    Pose(s.builder);

    // Every skinned vertex keeps the skin's bind shape, placed as joint B places it: turned.
    EXPECT_TRUE(Near(s.mesh->mVertices[0], {0, 1, 0})) << Text(s.mesh->mVertices[0]);
    EXPECT_TRUE(Near(s.mesh->mVertices[1], {-1, 0, 0})) << Text(s.mesh->mVertices[1]);
    EXPECT_TRUE(Near(s.mesh->mNormals[0], {0, 0, 1})) << Text(s.mesh->mNormals[0]);
    // A is bound where the skin binds it (turned with B's placement), not where its node is;
    // without a channel of its own it holds its node's transform.
    EXPECT_TRUE(BoundPosition(importer.skeleton, "A").positionEquals(Ogre::Vector3(0, 0, 10), 1e-5f))
        << BoundPosition(importer.skeleton, "A");
    // The binding is B's turn times the inverse of A's offset: (0, 0, 10) lies on the turning axis
    // and stays, and the orientation takes on the 90 degrees.
    EXPECT_TRUE(importer.skeleton->getBone("A")->_getDerivedOrientation().equals(
        Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Z), Ogre::Radian(1e-4f)));
    // The held transform is relative to the node's parent: (1, 0, 0), not the world position (1,
    // 0, 10).
    EXPECT_EQ(importer.State().heldPoses, (std::map<std::string, aiMatrix4x4>{{"A", AiSceneBuilder::Translation(1, 0, 0)}}));
    // Parent is a bone but no joint of the skin, so no offset binds it elsewhere and it stays at
    // its node.
    EXPECT_TRUE(BoundPosition(importer.skeleton, "Parent").positionEquals(Ogre::Vector3(0, 0, 10), 1e-5f));
}

TEST_F(PosingTest, VerticesWithoutWeightsAndMeshesWithoutBonesFollowTheirNode)
{
    // The skin binds Arm at (2, 0, 0) while its node stands at (1, 0, 0); its joint nearest the
    // root, Armature, keeps its place. A mesh hangs below the arm's Hand or beside the model.
    struct Case
    {
        const char* name;
        bool belowArm;
        bool skinned;       // the mesh has bones (vertex 2 has no weight), or none at all
        aiVector3D placed;  // where vertex 2 goes
        const char* bone;   // the bone it gets weight 1 on
    };
    const std::vector<Case> cases{
        {"unweighted vertex below a bone: carried from the node's place to the binding's", true, true, {4, 2, 2}, "Hand"},
        {"mesh without bones below a bone", true, false, {4, 2, 2}, "Hand"},
        {"unweighted vertex of a mesh beside the model: placed by its node, on the root (a bone)", false, true,
         {2, 2, 7}, "root"},
        {"mesh without bones beside the model: placed by its node, on the first root bone", false, false, {2, 2, 7},
         "Model"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // DropSkeleton reads the name through the importer's pointer, so it runs while the
        // skeleton is still set. Reset then clears what the last case left, because Pose does not.
        DropSkeleton();
        importer.Reset();
        NewSkeleton();
        AiSceneBuilder builder;
        aiNode* model = builder.AddNode(builder.Root(), "Model");
        aiMesh* skin = builder.AddMesh(builder.AddNode(model, "Skin"), "SkinMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                       {0, 1, 2});
        aiNode* armature = builder.AddNode(model, "Armature");
        aiNode* hand = builder.AddNode(builder.AddNode(armature, "Arm", AiSceneBuilder::Translation(1, 0, 0)), "Hand");
        builder.AddBone(skin, "Armature", {{0, 1.0f}});
        // The offset (-2, 0, 0) binds the arm at (2, 0, 0), 1 further along x than its node.
        // Whatever hangs on the arm has to be carried along by that difference.
        builder.AddBone(skin, "Arm", {{1, 1.0f}, {2, 1.0f}}, AiSceneBuilder::Translation(-2, 0, 0));
        // Below the arm, vertex (2, 2, 2) stands at (3, 2, 2) in the scene and is carried by (1,
        // 0, 0) to (4, 2, 2). On Holder it just moves by (0, 0, 5) to (2, 2, 7).
        aiNode* holder =
            c.belowArm ? hand : builder.AddNode(builder.Root(), "Holder", AiSceneBuilder::Translation(0, 0, 5));
        aiMesh* mesh = builder.AddMesh(holder, "Held", {{0, 0, 0}, {1, 0, 0}, {2, 2, 2}}, {0, 1, 2});
        // These weights also decide whether the root is a bone. With them the walk up from Arm
        // goes on to the root, the parent of Holder; without them it ends at Model, the parent of
        // Skin, which is then the first root bone.
        if (c.skinned)
            builder.AddBone(mesh, "Arm", {{0, 1.0f}, {1, 1.0f}}, AiSceneBuilder::Translation(-2, 0, 0));
        Pose(builder);

        EXPECT_TRUE(Near(mesh->mVertices[2], c.placed)) << Text(mesh->mVertices[2]);
        EXPECT_TRUE(Near(mesh->mNormals[2], {0, 0, 1}));
        const auto weights = WeightsOf(mesh, c.bone);
        // Has to end the test on an empty list, as the next line reads its last element.
        ASSERT_FALSE(weights.empty());
        // Vertex 2 is the last entry in both kinds of case: alone if the others have weights
        // already, or behind vertices 0 and 1 if the mesh had no bones.
        EXPECT_EQ(weights.back(), (std::pair<unsigned, float>{2, 1.0f}));
        // The skin keeps its bind shape.
        EXPECT_TRUE(Near(skin->mVertices[1], {1, 0, 0})) << Text(skin->mVertices[1]);
        EXPECT_TRUE(BoundPosition(importer.skeleton, "Arm").positionEquals(Ogre::Vector3(2, 0, 0), 1e-5f));
    }
}

TEST_F(PosingTest, NormalsFollowTheLinearPartWithoutRenormalising)
{
    // A mesh without bones on a node scaled by 2 beside a skinned one.
    AiSceneBuilder builder;
    builder.AddNode(builder.Root(), "A");
    aiMesh* skin = builder.AddMesh(builder.AddNode(builder.Root(), "Skin"), "SkinMesh", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                   {0, 1, 2});
    // Weights all three vertices, so that only the plain mesh is left to be placed by its node.
    builder.AddBone(skin, "A", {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}});
    aiMatrix4x4 doubled;
    aiMatrix4x4::Scaling(aiVector3D(2, 2, 2), doubled);
    aiMesh* plain = builder.AddMesh(builder.AddNode(builder.Root(), "Big", doubled), "Plain",
                                    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2});
    Pose(builder);
    EXPECT_TRUE(Near(plain->mVertices[0], {2, 0, 0})) << Text(plain->mVertices[0]);
    // The normal (0, 0, 1) is scaled along with the node and keeps the length 2; code that needs
    // unit normals can't count on them here.
    EXPECT_TRUE(Near(plain->mNormals[0], {0, 0, 2})) << Text(plain->mNormals[0]);
}

TEST_F(PosingTest, SkinsBoundInDifferentPosesShareTheFirstOnesBindingAndNormaliseWeights)
{
    // The first skin binds A and B where their nodes are; the second binds B unturned. A second
    // skin's vertex goes to the weighted sum over the first's binding, divided by its weight sum.
    AiSceneBuilder builder;
    const aiMatrix4x4 a = AiSceneBuilder::Translation(1, 0, 0);
    const aiMatrix4x4 b = AiSceneBuilder::RotationZ(90);
    builder.AddNode(builder.Root(), "A", a);
    builder.AddNode(builder.Root(), "B", b);
    aiMesh* first = builder.AddMesh(builder.AddNode(builder.Root(), "First"), "FirstMesh",
                                    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    builder.AddBone(first, "A", {{0, 1.0f}, {1, 1.0f}}, Inverse(a));
    builder.AddBone(first, "B", {{2, 1.0f}}, Inverse(b));
    aiMesh* second = builder.AddMesh(builder.AddNode(builder.Root(), "Second"), "SecondMesh",
                                     {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2});
    builder.AddBone(second, "A", {{0, 0.25f}, {1, 0.3f}, {2, 1.0f}}, Inverse(a));
    // Without an offset this skin sees B's quarter turn as a real turn, which takes (1, 0, 0) to
    // (0, 1, 0). For A, node and offset cancel out and the vertex stays.
    builder.AddBone(second, "B", {{0, 0.5f}});
    Pose(builder);

    // Vertex 0 (1,0,0): (0.25 x (1,0,0) + 0.5 x (0,1,0)) / 0.75; its normal (0,0,1) stays unit.
    EXPECT_TRUE(Near(second->mVertices[0], {1.0f / 3, 2.0f / 3, 0.0f})) << Text(second->mVertices[0]);
    // The weighted sum of the normals is 0.75 x (0, 0, 1) and is divided by 0.75 like the
    // position.
    EXPECT_TRUE(Near(second->mNormals[0], {0, 0, 1})) << Text(second->mNormals[0]);
    // Vertex 1 has only the weight 0.3 on A. Without the division it would shrink to (0, 0.3, 0).
    EXPECT_TRUE(Near(second->mVertices[1], {0, 1, 0})) << Text(second->mVertices[1]);
    // The nodes stand where the first skin binds them, so the second skin's different binding of B
    // leads to no held pose.
    EXPECT_TRUE(importer.State().heldPoses.empty());
}

TEST_F(PosingTest, MeshListedTwiceIsPosedOncePerPlacement)
{
    // A skinned mesh with an unweighted vertex, listed by two nodes; then a third listing that
    // places it like the first, and a mesh whose vertices all have weights, listed twice.
    PosingScene s;
    s.builder.AddNode(s.builder.Root(), "A", AiSceneBuilder::Translation(0, 1, 0));
    // A weight for vertex 9 of a four-vertex mesh is ignored.
    s.builder.AddBone(s.mesh, "A", {{0, 1.0f}, {1, 1.0f}, {9, 1.0f}});
    aiNode* moved = s.builder.AddNode(s.builder.Root(), "Moved", AiSceneBuilder::Translation(0, 0, 3));
    // Puts the same mesh under a node 3 further along z. Its unweighted vertex 2 now has two
    // places to go, which a single mesh can't hold.
    s.builder.ListMesh(moved, 0);
    aiNode* again = s.builder.AddNode(s.builder.Root(), "Again");
    s.builder.ListMesh(again, 0);
    aiMesh* weighted = s.builder.AddMesh(s.builder.Root(), "Weighted", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {0, 1, 2});
    s.builder.AddBone(weighted, "A", {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}});
    // All vertices of this mesh follow the joint, so the second node places it no differently and
    // it needs no copy.
    s.builder.ListMesh(moved, 1);
    Pose(s.builder);

    // Two meshes were built and one copy is added, for the listing at Moved. Body and Again place
    // the first mesh alike and go on sharing index 0.
    ASSERT_EQ(s.builder.Scene()->mNumMeshes, 3u);
    EXPECT_EQ(s.body->mMeshes[0], 0u);
    EXPECT_EQ(again->mMeshes[0], 0u);
    EXPECT_EQ(moved->mMeshes[0], 2u);
    EXPECT_EQ(moved->mMeshes[1], 1u);
    // Fetched only after Pose, because the copy does not exist before.
    const aiMesh* copy = s.builder.Scene()->mMeshes[2];
    // Posed once each (joint A stands at (0, 1, 0), bound there): the weighted vertices as the
    // skin places them, the unweighted one by its node.
    EXPECT_TRUE(Near(s.mesh->mVertices[0], {1, 1, 0})) << Text(s.mesh->mVertices[0]);
    EXPECT_TRUE(Near(s.mesh->mVertices[2], {2, 2, 2})) << Text(s.mesh->mVertices[2]);
    EXPECT_TRUE(Near(copy->mVertices[0], {1, 1, 0})) << Text(copy->mVertices[0]);
    // The copy's vertex 2 takes the place of Moved: (2, 2, 2) + (0, 0, 3).
    EXPECT_TRUE(Near(copy->mVertices[2], {2, 2, 5})) << Text(copy->mVertices[2]);
    // Posed once, the vertex gains (0, 1, 0); a second pass for the second listing would give (1,
    // 4, 3).
    EXPECT_TRUE(Near(weighted->mVertices[0], {1, 3, 3})) << Text(weighted->mVertices[0]);
    EXPECT_EQ(WeightsOf(s.mesh, "root"), (std::vector<std::pair<unsigned, float>>{{2, 1.0f}}));
    // The copy has weights of its own: a list shared with the first mesh would hold vertex 2
    // twice.
    EXPECT_EQ(WeightsOf(copy, "root"), (std::vector<std::pair<unsigned, float>>{{2, 1.0f}}));
}

TEST_F(PosingTest, JointWithoutNodeFollowsItsOffsetAndIsNamedByTheCheck)
{
    PosingScene s;
    s.builder.AddNode(s.builder.Root(), "A", AiSceneBuilder::Translation(0, 1, 0));
    s.builder.AddBone(s.mesh, "A", {{0, 1.0f}});
    // With no node to multiply by, the offset alone places the vertex: (0, 1, 0) + (0, 0, 2) = (0,
    // 1, 2).
    s.builder.AddBone(s.mesh, "NoNode", {{1, 1.0f}}, AiSceneBuilder::Translation(0, 0, 2));
    // The check needs only the scene, not an importer or a skeleton, so it can run before the
    // bones are made.
    EXPECT_EQ(VelquorVadaRuravIzizod::FindJointWithoutNode(s.builder.Scene()),
              "joint \"NoNode\" of mesh \"BodyMesh\" names no node of the scene, so it can have no bone (a COLLADA "
              "joint list splits joint names with spaces into several names)");
    Pose(s.builder);
    EXPECT_TRUE(Near(s.mesh->mVertices[0], {1, 1, 0})) << Text(s.mesh->mVertices[0]);
    EXPECT_TRUE(Near(s.mesh->mVertices[1], {0, 1, 2})) << Text(s.mesh->mVertices[1]);
    // The joint now names an existing node, so the check finds nothing and returns an empty text.
    // Posing left the joint at index 1, with any bone it adds placed behind it.
    s.mesh->mBones[1]->mName = "A";
    EXPECT_EQ(VelquorVadaRuravIzizod::FindJointWithoutNode(s.builder.Scene()), QString());
}
