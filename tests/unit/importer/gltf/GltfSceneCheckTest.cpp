/*
 * Checks that GltfSceneCheck::FindProblem names bad bone weights and animation keys that run
 * backwards, and returns an empty text for a scene it accepts. Each case builds a sound scene,
 * changes one thing in it through the pointers the fixture keeps, and compares the whole message.
 */
#include "importer/gltf/GltfSceneCheck.h"

#include "tests/unit/importer/AiSceneBuilder.h"

#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
// A triangle on two bones (vertex 1 on both), walked by one animation of its bone.
struct TwoBoneScene
{
    TwoBoneScene()
    {
        aiNode* body = builder.AddNode(builder.Root(), "Body");
        builder.AddNode(builder.Root(), "Arm");
        mesh = builder.AddMesh(body, "Skin", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
        // With Hand's weights below, the vertices sum to 1, 0.25 + 0.75 and 1, so the scene passes
        // until a case spoils it.
        arm = builder.AddBone(mesh, "Arm", {{0, 1.0f}, {1, 0.25f}});
        builder.AddBone(mesh, "Hand", {{1, 0.75f}, {2, 1.0f}});
        walk = builder.AddAnimation("Walk", 2.0, 1.0);
        channel = builder.AddChannel(walk, "Arm", {{0.0, {0, 0, 0}}, {2.0, {0, 1, 0}}},
                                     {{0.0, aiQuaternion()}, {1.0, aiQuaternion()}});
    }

    AiSceneBuilder builder;
    // These point into the scene that builder holds, so a change made through them is what
    // FindProblem sees.
    aiMesh* mesh;
    aiBone* arm;
    aiAnimation* walk;
    aiNodeAnim* channel;
};
} // namespace

TEST(GltfSceneCheckTest, WhatGltfForbidsAndAssimpPassesOnIsNamed)
{
    const struct
    {
        const char* name;
        std::function<void(TwoBoneScene&)> spoil;
        QString problem;
    } cases[] = {
        {"nothing spoilt", [](TwoBoneScene&) {}, ""},
        {"a sum short of one, as real files have", [](TwoBoneScene& s) { s.arm->mWeights[0].mWeight = 0.2f; }, ""},
        {"a mesh no weight reaches",
         [](TwoBoneScene& s)
         {
             // The bones stay and only their weights go. A mesh without weights on any vertex
             // passes, while a single bare vertex among weighted ones is a problem.
             for (unsigned b = 0; b < s.mesh->mNumBones; ++b)
                 s.mesh->mBones[b]->mNumWeights = 0;
         },
         ""},
        {"a weight beyond the vertices", [](TwoBoneScene& s) { s.arm->mWeights[1].mVertexId = 3; },
         "Mesh \"Skin\"'s bone \"Arm\" weights vertex 3, beyond its 3 vertices"},
        {"a vertex without weight", [](TwoBoneScene& s) { s.arm->mNumWeights = 1; s.arm->mWeights[0].mVertexId = 1; },
         "Mesh \"Skin\"'s vertex 0 has weights that sum to 0 (counting those above zero), not about 1"},
        {"a sum far above one", [](TwoBoneScene& s) { s.arm->mWeights[1].mWeight = 1e30f; },
         "Mesh \"Skin\"'s vertex 1 has weights that sum to 1e+30 (counting those above zero), not about 1"},
        {"a position key going back", [](TwoBoneScene& s) { s.channel->mPositionKeys[1].mTime = -1.0; },
         "Key 1 of the translation of \"Arm\" in animation \"Walk\" comes before the key it follows"},
        {"a rotation key going back, the animation unnamed",
         [](TwoBoneScene& s)
         {
             // Without a name, the message falls back on the animation's index, 0.
             s.walk->mName = aiString();
             s.channel->mRotationKeys[1].mTime = -0.5;
         },
         "Key 1 of the rotation of \"Arm\" in animation 0 comes before the key it follows"},
        {"keys at one time", [](TwoBoneScene& s) { s.channel->mPositionKeys[1].mTime = 0.0; }, ""},
        {"a morph weight key going back",
         [](TwoBoneScene& s)
         {
             // Allocated with new and new[], and with both counts set, because Assimp's
             // destructors free the channels and their keys that way.
             auto* morph = new aiMeshMorphAnim;
             morph->mName = aiString("Body");
             morph->mNumKeys = 2;
             morph->mKeys = new aiMeshMorphKey[2];
             morph->mKeys[0].mTime = 1.0;
             morph->mKeys[1].mTime = 0.5;
             s.walk->mMorphMeshChannels = new aiMeshMorphAnim* [1] { morph };
             s.walk->mNumMorphMeshChannels = 1;
         },
         "Key 1 of the morph weights of \"Body\" in animation \"Walk\" comes before the key it follows"},
    };
    for (const auto& c : cases)
    {
        // Built afresh for each case, as spoil changes the scene in place and would otherwise
        // carry its damage into the next.
        TwoBoneScene scene;
        c.spoil(scene);
        EXPECT_EQ(GltfSceneCheck::FindProblem(scene.builder.Scene()), c.problem) << c.name;
    }
}
