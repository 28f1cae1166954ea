#include "tests/unit/importer/AiSceneBuilder.h"

#include <cmath>

namespace
{
// Appends item to an array that Assimp's destructors free with delete[].
template <typename T>
void Append(T**& array, unsigned& count, T* item)
{
    T** grown = new T*[count + 1];
    for (unsigned i = 0; i < count; ++i)
        grown[i] = array[i];
    grown[count] = item;
    delete[] array;
    array = grown;
    ++count;
}

template <typename T>
T* CopyArray(const std::vector<T>& values)
{
    if (values.empty())
        return nullptr;
    T* copy = new T[values.size()];
    for (size_t i = 0; i < values.size(); ++i)
        copy[i] = values[i];
    return copy;
}
} // namespace

AiSceneBuilder::AiSceneBuilder() :
    scene(std::make_unique<aiScene>())
{
    scene->mRootNode = new aiNode("root");
}

aiNode* AiSceneBuilder::AddNode(aiNode* parent, const std::string& name, const aiMatrix4x4& transform)
{
    aiNode* node = new aiNode(name);
    node->mTransformation = transform;
    node->mParent = parent;
    Append(parent->mChildren, parent->mNumChildren, node);
    return node;
}

aiMesh* AiSceneBuilder::AddMesh(aiNode* node, const std::string& name, const std::vector<aiVector3D>& vertices,
                                const std::vector<unsigned>& triangleIndices, bool withNormals)
{
    aiMesh* mesh = new aiMesh;
    mesh->mName = name;
    mesh->mNumVertices = static_cast<unsigned>(vertices.size());
    mesh->mVertices = CopyArray(vertices);
    if (withNormals)
        mesh->mNormals = CopyArray(std::vector<aiVector3D>(vertices.size(), aiVector3D(0.0f, 0.0f, 1.0f)));
    mesh->mNumFaces = static_cast<unsigned>(triangleIndices.size() / 3);
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f)
    {
        mesh->mFaces[f].mNumIndices = 3;
        mesh->mFaces[f].mIndices = new unsigned[3]{triangleIndices[3 * f], triangleIndices[3 * f + 1],
                                                   triangleIndices[3 * f + 2]};
    }
    Append(scene->mMeshes, scene->mNumMeshes, mesh);
    ListMesh(node, scene->mNumMeshes - 1);
    return mesh;
}

void AiSceneBuilder::ListMesh(aiNode* node, unsigned meshIndex)
{
    unsigned* grown = new unsigned[node->mNumMeshes + 1];
    for (unsigned i = 0; i < node->mNumMeshes; ++i)
        grown[i] = node->mMeshes[i];
    grown[node->mNumMeshes] = meshIndex;
    delete[] node->mMeshes;
    node->mMeshes = grown;
    ++node->mNumMeshes;
}

aiBone* AiSceneBuilder::AddBone(aiMesh* mesh, const std::string& name, const std::vector<aiVertexWeight>& weights,
                                const aiMatrix4x4& offset)
{
    aiBone* bone = new aiBone;
    bone->mName = name;
    bone->mOffsetMatrix = offset;
    bone->mNumWeights = static_cast<unsigned>(weights.size());
    bone->mWeights = CopyArray(weights);
    Append(mesh->mBones, mesh->mNumBones, bone);
    return bone;
}

aiAnimation* AiSceneBuilder::AddAnimation(const std::string& name, double duration, double ticksPerSecond)
{
    aiAnimation* animation = new aiAnimation;
    animation->mName = name;
    animation->mDuration = duration;
    animation->mTicksPerSecond = ticksPerSecond;
    Append(scene->mAnimations, scene->mNumAnimations, animation);
    return animation;
}

aiNodeAnim* AiSceneBuilder::AddChannel(aiAnimation* animation, const std::string& nodeName,
                                       const std::vector<aiVectorKey>& positions,
                                       const std::vector<aiQuatKey>& rotations, const std::vector<aiVectorKey>& scalings)
{
    aiNodeAnim* channel = new aiNodeAnim;
    channel->mNodeName = nodeName;
    channel->mNumPositionKeys = static_cast<unsigned>(positions.size());
    channel->mPositionKeys = CopyArray(positions);
    channel->mNumRotationKeys = static_cast<unsigned>(rotations.size());
    channel->mRotationKeys = CopyArray(rotations);
    channel->mNumScalingKeys = static_cast<unsigned>(scalings.size());
    channel->mScalingKeys = CopyArray(scalings);
    Append(animation->mChannels, animation->mNumChannels, channel);
    return channel;
}

aiMatrix4x4 AiSceneBuilder::Translation(float x, float y, float z)
{
    aiMatrix4x4 matrix;
    return aiMatrix4x4::Translation(aiVector3D(x, y, z), matrix);
}

aiMatrix4x4 AiSceneBuilder::RotationZ(float degrees)
{
    aiMatrix4x4 matrix;
    return aiMatrix4x4::RotationZ(degrees * static_cast<float>(M_PI) / 180.0f, matrix);
}

aiQuaternion AiSceneBuilder::QuaternionZ(float degrees)
{
    return aiQuaternion(aiVector3D(0.0f, 0.0f, 1.0f), degrees * static_cast<float>(M_PI) / 180.0f);
}
