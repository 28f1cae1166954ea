/*
 * Checks that OgreOutputCheck::FindProblem names the one thing wrong with a converted mesh and
 * skeleton, and returns an empty string when there is nothing to name. A table pairs a function
 * that spoils one value with the message expected for it. Each case builds a new ConvertedModel,
 * which passes the check as built, spoils it and compares the message, so no damage carries over
 * to the next case.
 */
#include "importer/OgreOutputCheck.h"
#include "platform/render/OgreAssetSupport.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/QtPrinters.h"
#include "tests/unit/importer/ModelTestSupport.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreBone.h>
#include <OgreKeyFrame.h>
#include <OgreMeshManager.h>
#include <OgreSkeletonManager.h>
#include <OgreSubMesh.h>
#include <OgreVertexIndexData.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
const float infinity = std::numeric_limits<float>::infinity();

// A mesh with one weighted submesh and a skeleton of one bone with a one-key animation.
struct ConvertedModel
{
    ConvertedModel()
    {
        mesh = OgreAssetSupport::NewManualMesh(UniqueOgreName("check.mesh"));
        subMesh = mesh->createSubMesh("Body0");
        subMesh->useSharedVertices = false;
        subMesh->vertexData = new Ogre::VertexData();
        subMesh->vertexData->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
        subMesh->addBoneAssignment(Ogre::VertexBoneAssignment{0, 0, 1.0f});
        // The false turns off Ogre's padding of the box, so the bounds stay exactly as given.
        mesh->_setBounds(Ogre::AxisAlignedBox(-1, -1, -1, 1, 1, 1), false);
        mesh->_setBoundingSphereRadius(1.7f);
        skeleton = OgreAssetSupport::NewManualSkeleton(UniqueOgreName("check.skeleton"));
        bone = skeleton->createBone("Root", 0);
        walk = skeleton->createAnimation("Walk", 1.0f);
        key = walk->createNodeTrack(0, bone)->createNodeKeyFrame(0.5f);
    }
    ~ConvertedModel()
    {
        // The managers hold references of their own, so without these calls each case's mesh and
        // skeleton would outlive the model.
        Ogre::MeshManager::getSingleton().remove(mesh);
        Ogre::SkeletonManager::getSingleton().remove(skeleton);
    }

    Ogre::MeshPtr mesh;
    Ogre::SubMesh* subMesh;
    Ogre::SkeletonPtr skeleton;
    Ogre::Bone* bone;
    Ogre::Animation* walk;
    Ogre::TransformKeyFrame* key;
};
} // namespace

TEST(OgreOutputCheckTest, SubmeshesWithoutPositionsAndValuesTheEngineComputedThatAreNotFiniteAreNamed)
{
    EnsureOgreStarted();
    const struct
    {
        const char* name;
        std::function<void(ConvertedModel&)> spoil;
        QString problem; // %1: the mesh's name
    } cases[] = {
        {"nothing spoilt", [](ConvertedModel&) {}, ""},
        {"infinite bounds",
         [](ConvertedModel& m) { m.mesh->_setBounds(Ogre::AxisAlignedBox(-1, -1, -1, infinity, 1, 1), false); },
         "Mesh \"%1\" has bounds that are not finite"},
        {"an infinite bounding radius", [](ConvertedModel& m) { m.mesh->_setBoundingSphereRadius(infinity); },
         "Mesh \"%1\" has bounds that are not finite"},
        {"a submesh without vertex data",
         [](ConvertedModel& m) {
             // The submesh deletes its vertexData when it is destroyed, so the pointer has to be
             // cleared here or the same object would be deleted twice.
             delete m.subMesh->vertexData;
             m.subMesh->vertexData = nullptr;
         },
         "Submesh \"Body0\" of mesh \"%1\" has no vertex positions"},
        {"a submesh whose vertices have no positions",
         [](ConvertedModel& m) { m.subMesh->vertexData->vertexDeclaration->removeAllElements(); },
         "Submesh \"Body0\" of mesh \"%1\" has no vertex positions"},
        {"a weight that normalised to NaN",
         [](ConvertedModel& m) {
             // This adds a second assignment beside the finite one of vertex 0, so the message
             // must pick out vertex 3 and not just the submesh.
             m.subMesh->addBoneAssignment(Ogre::VertexBoneAssignment{3, 0, std::numeric_limits<float>::quiet_NaN()});
         },
         "Submesh \"Body0\" of mesh \"%1\" has a bone weight that is not finite (vertex 3)"},
        {"a binding pose",
         [](ConvertedModel& m)
         {
             // Moving the bone changes only its current position; setBindingPose then takes that
             // position over as the binding pose, so the order matters.
             m.bone->setPosition(0, infinity, 0);
             m.skeleton->setBindingPose();
         },
         "Bone \"Root\" has a binding pose that is not finite"},
        {"a keyframe", [](ConvertedModel& m) { m.key->setScale(Ogre::Vector3(1, infinity, 1)); },
         "Key 0 of bone \"Root\" in animation \"Walk\" is not finite"},
        {"an animation length", [](ConvertedModel& m) { m.walk->setLength(infinity); },
         "Animation \"Walk\" has a length that is not finite"},
    };
    for (const auto& c : cases)
    {
        ConvertedModel model;
        c.spoil(model);
        // The mesh's name comes from a counter and is known only once the model is built. Messages
        // without a marker skip arg, which would print a Qt warning for them.
        const QString expected =
            c.problem.contains("%1") ? c.problem.arg(QString::fromStdString(model.mesh->getName())) : c.problem;
        // QString compares null and empty strings as equal, so the unspoilt case accepts either.
        EXPECT_EQ(OgreOutputCheck::FindProblem({model.mesh}, model.skeleton), expected) << c.name;
    }
    // No meshes and a null skeleton are valid input and count as no problem.
    EXPECT_EQ(OgreOutputCheck::FindProblem({}, Ogre::SkeletonPtr()), QString());
}
