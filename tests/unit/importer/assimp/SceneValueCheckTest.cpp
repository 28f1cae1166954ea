/*
 * Builds a small valid scene, spoils one value in it with NaN or an infinity, and expects
 * SceneValueCheck::FindProblem to describe that value. The constructor of SkinnedScene fills in
 * each kind of data that a case can spoil and keeps pointers to the parts. A table pairs each
 * spoiling function with the exact text expected, and the loop runs each row on a newly built
 * scene. The first row spoils nothing, so it checks the starting scene itself.
 */
#include "importer/assimp/SceneValueCheck.h"
#include "tests/support/QtPrinters.h"
#include "tests/unit/importer/AiSceneBuilder.h"

#include <assimp/material.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
// Both kinds are needed: NaN fails every ordered comparison, so a plain range test could catch an
// infinity and still let NaN through.
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// A skinned triangle with a material, and a walk animation of its bone.
struct SkinnedScene
{
    SkinnedScene()
    {
        aiNode* body = builder.AddNode(builder.Root(), "Body");
        // Added after Body, so it is the root's child 1, which the node transformation case
        // reaches as mChildren[1].
        builder.AddNode(builder.Root(), "Bone", AiSceneBuilder::Translation(0, 1, 0));
        // The normal case writes to mNormals[1], which this constructor does not allocate, so it
        // relies on AddMesh supplying normals.
        mesh = builder.AddMesh(body, "Skin", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
        mesh->mTextureCoords[0] = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh->mNumUVComponents[0] = 2;
        mesh->mColors[0] = new aiColor4D[3]{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
        // Entry i weighs vertex i, so mWeights[1] in the weight case belongs to the vertex 1 its
        // message names.
        bone = builder.AddBone(mesh, "Bone", {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}});
        aiAnimation* walk = builder.AddAnimation("Walk", 2.0, 1.0);
        // Two position keys let the time and position cases spoil key 1; rotation and scale have
        // one key each, so theirs spoil key 0.
        channel = builder.AddChannel(walk, "Bone", {{0.0, {0, 0, 0}}, {2.0, {0, 1, 0}}}, {{0.0, aiQuaternion()}},
                                     {{0.0, {1, 1, 1}}});
        material = new aiMaterial;
        const aiString name("Hide");
        material->AddProperty(&name, AI_MATKEY_NAME);
        const aiColor4D diffuse(0.5f, 0.5f, 0.5f, 1.0f);
        material->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
        aiScene* scene = builder.Scene();
        // The destructor of aiScene deletes each material and then the array, so both must come
        // from new.
        scene->mMaterials = new aiMaterial* [1] { material };
        scene->mNumMaterials = 1;
    }

    AiSceneBuilder builder;
    // Shortcuts to the parts the cases spoil; this struct does not delete them.
    aiMesh* mesh;
    aiBone* bone;
    aiNodeAnim* channel;
    aiMaterial* material;
};
} // namespace

TEST(SceneValueCheckTest, ValuesThatAreNotFiniteAreNamedWhereTheyAre)
{
    const struct
    {
        const char* name;
        std::function<void(SkinnedScene&)> spoil;
        // Compared as a whole, so a change to the checker's wording, quoting or index must be made
        // here too.
        QString problem;
    } cases[] = {
        {"nothing spoilt", [](SkinnedScene&) {}, ""},
        {"a node transformation",
         [](SkinnedScene& s) { s.builder.Root()->mChildren[1]->mTransformation.b4 = infinity; },
         "Node \"Bone\" has a transformation that is not finite"},
        {"a position", [](SkinnedScene& s) { s.mesh->mVertices[2].y = notANumber; },
         "Mesh \"Skin\" has a position that is not finite (vertex 2)"},
        {"a normal", [](SkinnedScene& s) { s.mesh->mNormals[1].z = -infinity; },
         "Mesh \"Skin\" has a normal that is not finite (vertex 1)"},
        {"a texture coordinate", [](SkinnedScene& s) { s.mesh->mTextureCoords[0][0].x = notANumber; },
         "Mesh \"Skin\" has a texture coordinate that is not finite (vertex 0)"},
        {"a colour", [](SkinnedScene& s) { s.mesh->mColors[0][2].a = infinity; },
         "Mesh \"Skin\" has a colour that is not finite (vertex 2)"},
        {"a bind pose", [](SkinnedScene& s) { s.bone->mOffsetMatrix.a1 = notANumber; },
         "Bone \"Bone\" of mesh \"Skin\" has a bind pose that is not finite"},
        {"a weight", [](SkinnedScene& s) { s.bone->mWeights[1].mWeight = infinity; },
         "Bone \"Bone\" of mesh \"Skin\" has a weight that is not finite (vertex 1)"},
        {"a key time", [](SkinnedScene& s) { s.channel->mPositionKeys[1].mTime = infinity; },
         "Key 1 of node \"Bone\" in animation \"Walk\" has a time that is not finite"},
        {"a key position", [](SkinnedScene& s) { s.channel->mPositionKeys[1].mValue.y = notANumber; },
         "Key 1 of node \"Bone\" in animation \"Walk\" has a position that is not finite"},
        {"a key rotation", [](SkinnedScene& s) { s.channel->mRotationKeys[0].mValue.w = notANumber; },
         "Key 0 of node \"Bone\" in animation \"Walk\" has a rotation that is not finite"},
        {"a key scale", [](SkinnedScene& s) { s.channel->mScalingKeys[0].mValue.x = infinity; },
         "Key 0 of node \"Bone\" in animation \"Walk\" has a scale that is not finite"},
        {"a duration", [](SkinnedScene& s) { s.builder.Scene()->mAnimations[0]->mDuration = infinity; },
         "Animation \"Walk\" has a duration or tick rate that is not finite"},
        {"a material colour",
         [](SkinnedScene& s)
         {
             // AddProperty copies the value into the material, so a local variable is enough. Only
             // red is spoilt.
             const aiColor4D specular(notANumber, 0.0f, 0.0f, 1.0f);
             s.material->AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
         },
         "Material \"Hide\" has a colour \"$clr.specular\" that is not finite"},
        {"a shininess",
         [](SkinnedScene& s)
         {
             const float shininess = infinity;
             s.material->AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
         },
         "Material \"Hide\" has a shininess that is not finite"},
    };
    for (const auto& c : cases)
    {
        // A spoilt value stays in its scene: reused, the NaN position of vertex 2 would still be
        // there when the normal is tested.
        SkinnedScene scene;
        c.spoil(scene);
        EXPECT_EQ(SceneValueCheck::FindProblem(scene.builder.Scene()), c.problem) << c.name;
    }
}
