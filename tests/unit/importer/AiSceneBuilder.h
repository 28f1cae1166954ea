#pragma once

#include <assimp/scene.h>

#include <memory>
#include <string>
#include <vector>

// Builds small Assimp scenes in code for the conversion steps' tests. The scene owns
// everything added, as a scene from Assimp's importer does.
class AiSceneBuilder
{
public:
    // A scene with a root node named "root" with the identity transformation.
    AiSceneBuilder();

    aiScene* Scene() const { return scene.get(); }
    aiNode* Root() const { return scene->mRootNode; }

    // A child node at the end of parent's children.
    aiNode* AddNode(aiNode* parent, const std::string& name, const aiMatrix4x4& transform = aiMatrix4x4());
    // A scene mesh listed by node; faces are triangles of consecutive indices; every vertex
    // gets the normal (0, 0, 1) unless withNormals is false.
    aiMesh* AddMesh(aiNode* node, const std::string& name, const std::vector<aiVector3D>& vertices,
                    const std::vector<unsigned>& triangleIndices, bool withNormals = true);
    // Lists an existing scene mesh in one more node.
    void ListMesh(aiNode* node, unsigned meshIndex);
    aiBone* AddBone(aiMesh* mesh, const std::string& name, const std::vector<aiVertexWeight>& weights,
                    const aiMatrix4x4& offset = aiMatrix4x4());
    aiAnimation* AddAnimation(const std::string& name, double duration, double ticksPerSecond);
    aiNodeAnim* AddChannel(aiAnimation* animation, const std::string& nodeName,
                           const std::vector<aiVectorKey>& positions = {},
                           const std::vector<aiQuatKey>& rotations = {},
                           const std::vector<aiVectorKey>& scalings = {});

    // Transformation helpers.
    static aiMatrix4x4 Translation(float x, float y, float z);
    static aiMatrix4x4 RotationZ(float degrees);
    static aiQuaternion QuaternionZ(float degrees);

private:
    std::unique_ptr<aiScene> scene;
};
