/*
 * Computes where a model's bone-weighted vertices lie, at rest or at a time of an animation, from
 * its Assimp scene. Read loads the scene, lets Collect flatten the skinned meshes into tables,
 * then runs Positions once without an animation to fill restPositions. Positions gets one matrix
 * per bone from BoneMatrices, which walks the node tree through WorldTransforms and samples the
 * channels with the helpers above the class code, and Skin blends those matrices per vertex. The
 * importer owns the scene, so the scene pointer is good only as long as the importer keeps it.
 * Collect appends to tables it expects to be empty, so an object takes one Read.
 */
#include "verify/ReferenceSkinning.h"

#include "framework/diagnostics/LoggingFunctions.h"

#include <QFile>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>

namespace
{
// Index of the last key at or before ticks (0 when ticks lies before every key), and the
// factor of ticks between it and the next key (0 on or beyond the last key).
template <typename Key>
unsigned KeyAt(const Key* keys, unsigned count, double ticks, float& factor)
{
    // upper_bound needs the keys sorted by time and finds the first one strictly later than ticks,
    // so a key exactly at ticks counts as reached. With keys at 0, 10 and 20 and ticks 15 it stops
    // at 20, giving index 1 and factor 0.5.
    const Key* after = std::upper_bound(keys, keys + count, ticks,
                                        [](double time, const Key& key) { return time < key.mTime; });
    factor = 0.0f;
    // This also catches a count of 0, where index 0 names no key, so callers test for an empty
    // channel first.
    if (after == keys)
        return 0;
    const unsigned i = static_cast<unsigned>(after - keys - 1);
    // The factor leaves 0 only when a next key exists. Callers rely on that to read keys[i + 1]
    // without a bounds check of their own.
    if (i + 1 < count && keys[i + 1].mTime > keys[i].mTime)
        factor = static_cast<float>((ticks - keys[i].mTime) / (keys[i + 1].mTime - keys[i].mTime));
    return i;
}

// A vector channel's value at ticks, linear between keys, held before the first and after
// the last; fallback without keys.
aiVector3D VectorAt(const aiVectorKey* keys, unsigned count, double ticks, const aiVector3D& fallback)
{
    if (count == 0)
        return fallback;
    float factor = 0.0f;
    const unsigned i = KeyAt(keys, count, ticks, factor);
    if (factor == 0.0f)
        return keys[i].mValue;
    return keys[i].mValue + (keys[i + 1].mValue - keys[i].mValue) * factor;
}

// The rotation channel's value at ticks, by Assimp's quaternion interpolation.
aiQuaternion RotationAt(const aiNodeAnim* channel, double ticks)
{
    // A default aiQuaternion is the identity, so a channel without rotation keys does not rotate.
    if (channel->mNumRotationKeys == 0)
        return aiQuaternion();
    float factor = 0.0f;
    const unsigned i = KeyAt(channel->mRotationKeys, channel->mNumRotationKeys, ticks, factor);
    aiQuaternion rotation = channel->mRotationKeys[i].mValue;
    if (factor != 0.0f)
        aiQuaternion::Interpolate(rotation, channel->mRotationKeys[i].mValue, channel->mRotationKeys[i + 1].mValue,
                                  factor);
    // GetMatrix assumes a unit quaternion; another length would add scaling to the rotation
    // matrix.
    return rotation.Normalize();
}

// The channel's local transform at ticks: translation, rotation, then scale applied first.
aiMatrix4x4 ChannelTransform(const aiNodeAnim* channel, double ticks)
{
    // Missing position keys give zero and missing scaling keys give one. The node's own transform
    // is not consulted, because a channel replaces it whole in WorldTransforms.
    const aiVector3D position =
        VectorAt(channel->mPositionKeys, channel->mNumPositionKeys, ticks, aiVector3D(0.0f, 0.0f, 0.0f));
    const aiVector3D scaling = VectorAt(channel->mScalingKeys, channel->mNumScalingKeys, ticks, aiVector3D(1.0f, 1.0f, 1.0f));
    aiMatrix4x4 translation;
    aiMatrix4x4 scale;
    aiMatrix4x4::Translation(position, translation);
    aiMatrix4x4::Scaling(scaling, scale);
    // The rightmost matrix acts first. With scale 2, no rotation and position (5, 0, 0), the point
    // (1, 0, 0) goes to (2, 0, 0) and then (7, 0, 0); the reverse order would give 12.
    return translation * aiMatrix4x4(RotationAt(channel, ticks).GetMatrix()) * scale;
}

// The channel of node name in animation, or null.
const aiNodeAnim* ChannelOf(const aiAnimation* animation, const aiString& name)
{
    // A null animation stands for the rest pose: no node finds a channel, so each keeps its stored
    // transform.
    if (!animation)
        return nullptr;
    for (unsigned c = 0; c < animation->mNumChannels; ++c)
        if (animation->mChannels[c] && animation->mChannels[c]->mNodeName == name)
            return animation->mChannels[c];
    return nullptr;
}

Ogre::Vector3 ToOgre(const aiVector3D& v)
{
    return Ogre::Vector3(v.x, v.y, v.z);
}
} // namespace

ReferenceSkinning::ReferenceSkinning() :
    importer(new Assimp::Importer),
    scene(nullptr)
{
}

// Defined here, where Assimp::Importer is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
ReferenceSkinning::~ReferenceSkinning() = default;

bool ReferenceSkinning::Read(const QString& path)
{
    scene = importer->ReadFile(QFile::encodeName(path).toStdString(), 0);
    // A scene without a root node is refused as well, since BoneMatrices starts its walk there.
    // Clearing the pointer makes AnimationCount return 0 and Positions return nothing after a
    // failure.
    if (!scene || !scene->mRootNode)
    {
        LogError("DeformationCheck: Assimp cannot read " + path + ": " + QString::fromUtf8(importer->GetErrorString()));
        scene = nullptr;
        return false;
    }
    Collect();
    std::vector<size_t> all(meshPositions.size());
    for (size_t v = 0; v < all.size(); ++v)
        all[v] = v;
    // Index -1 selects no animation. Collect has to run first, and VertexCount stays 0 until this
    // line because it counts restPositions.
    restPositions = Positions(-1, 0.0, all);
    return true;
}

void ReferenceSkinning::Collect()
{
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
    {
        const aiMesh* mesh = scene->mMeshes[m];
        if (!mesh || mesh->mNumBones == 0 || !mesh->mBones)
            continue;
        std::vector<std::vector<Influence>> weights(mesh->mNumVertices);
        for (unsigned b = 0; b < mesh->mNumBones; ++b)
        {
            const aiBone* bone = mesh->mBones[b];
            if (!bone)
                continue;
            // Bones are numbered across all meshes: if the first skinned mesh has 3, the next one
            // starts at 3. A bone name used by two meshes gets two entries, because the offset
            // matrix belongs to the mesh.
            const unsigned index = static_cast<unsigned>(bones.size());
            bones.push_back({bone->mName.C_Str(), bone->mOffsetMatrix});
            boneNames.push_back(bone->mName.C_Str());
            for (unsigned w = 0; w < bone->mNumWeights; ++w)
                if (bone->mWeights[w].mVertexId < mesh->mNumVertices && bone->mWeights[w].mWeight > 0.0f)
                    weights[bone->mWeights[w].mVertexId].push_back({index, bone->mWeights[w].mWeight});
        }
        for (unsigned v = 0; v < mesh->mNumVertices; ++v)
        {
            meshPositions.push_back(ToOgre(mesh->mVertices[v]));
            // A vertex without weights adds no influences, so its start equals the next one; Skin
            // recognises it by that.
            firstInfluence.push_back(influences.size());
            float sum = 0.0f;
            for (const Influence& influence : weights[v])
                sum += influence.weight;
            for (const Influence& influence : weights[v])
                influences.push_back({influence.bone, influence.weight / sum});
        }
    }
    firstInfluence.push_back(influences.size());
}

std::vector<ReferenceSkinning::Influence> ReferenceSkinning::Weights(size_t v) const
{
    return std::vector<Influence>(influences.begin() + firstInfluence[v], influences.begin() + firstInfluence[v + 1]);
}

unsigned ReferenceSkinning::AnimationCount() const
{
    return scene ? scene->mNumAnimations : 0;
}

std::string ReferenceSkinning::AnimationName(unsigned a) const
{
    // Needs a successful Read and an index below AnimationCount; neither is checked here.
    return scene->mAnimations[a]->mName.C_Str();
}

double ReferenceSkinning::AnimationSeconds(unsigned a) const
{
    const aiAnimation* animation = scene->mAnimations[a];
    // A duration of 50 ticks at 25 per second gives 2 seconds. Without a tick rate, ticks count as
    // seconds, and BoneMatrices makes the same choice, so this length maps back to the last tick.
    return animation->mTicksPerSecond > 0.0 ? animation->mDuration / animation->mTicksPerSecond : animation->mDuration;
}

void ReferenceSkinning::WorldTransforms(const aiNode* node, const aiMatrix4x4& parent, const aiAnimation* animation,
                                        double ticks, std::map<std::string, aiMatrix4x4>& world) const
{
    const aiNodeAnim* channel = ChannelOf(animation, node->mName);
    const aiMatrix4x4 transform = parent * (channel ? ChannelTransform(channel, ticks) : node->mTransformation);
    // emplace keeps an existing entry, but the children below still receive this node's own
    // transform, so a repeated name does not disturb its descendants.
    world.emplace(node->mName.C_Str(), transform);
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        WorldTransforms(node->mChildren[c], transform, animation, ticks, world);
}

std::vector<aiMatrix4x4> ReferenceSkinning::BoneMatrices(int a, double seconds) const
{
    // An index past the last animation is treated like a negative one and gives the rest pose.
    const aiAnimation* animation = a >= 0 && static_cast<unsigned>(a) < AnimationCount() ? scene->mAnimations[a] : nullptr;
    const double ticks = animation && animation->mTicksPerSecond > 0.0 ? seconds * animation->mTicksPerSecond : seconds;
    std::map<std::string, aiMatrix4x4> world;
    WorldTransforms(scene->mRootNode, aiMatrix4x4(), animation, ticks, world);
    std::vector<aiMatrix4x4> matrices;
    matrices.reserve(bones.size());
    for (const Bone& bone : bones)
    {
        // A bone without a node follows its offset alone.
        const auto node = world.find(bone.node);
        // The offset acts first and takes the vertex from mesh space into the bone's space; the
        // node's world transform then places it in the scene.
        matrices.push_back(node == world.end() ? bone.offset : node->second * bone.offset);
    }
    return matrices;
}

Ogre::Vector3 ReferenceSkinning::Skin(size_t v, const std::vector<aiMatrix4x4>& matrices) const
{
    if (firstInfluence[v] == firstInfluence[v + 1])
        return meshPositions[v];
    const aiVector3D position(meshPositions[v].x, meshPositions[v].y, meshPositions[v].z);
    aiVector3D sum(0.0f, 0.0f, 0.0f);
    // The bone index needs no check: Collect stores only indices into bones, and matrices holds
    // one entry for each of those.
    for (size_t i = firstInfluence[v]; i < firstInfluence[v + 1]; ++i)
        sum += influences[i].weight * (matrices[influences[i].bone] * position);
    return ToOgre(sum);
}

std::vector<Ogre::Vector3> ReferenceSkinning::Positions(int a, double seconds, const std::vector<size_t>& vertices) const
{
    std::vector<Ogre::Vector3> positions;
    if (!scene)
        return positions;
    // The tree is walked once per call and the matrices serve all listed vertices, so asking for
    // many vertices together is much cheaper than one by one. The listed indices must be below
    // VertexCount.
    const std::vector<aiMatrix4x4> matrices = BoneMatrices(a, seconds);
    positions.reserve(vertices.size());
    for (size_t v : vertices)
        positions.push_back(Skin(v, matrices));
    return positions;
}
