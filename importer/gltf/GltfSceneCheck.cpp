/*
 * Searches an imported scene for the first fault in its vertex weights or key times and words it
 * as a sentence for the user. FindProblem goes through the meshes and then the animations and
 * stops at the first text that is not empty, so a weight fault hides a later key fault. Null
 * entries and null arrays inside the scene are skipped, but the scene pointer itself is
 * dereferenced unchecked. Nothing in the scene is changed.
 */
#include "importer/gltf/GltfSceneCheck.h"

#include <assimp/scene.h>

#include <vector>

namespace
{
// glTF sums a vertex's weights to one. Real files fall short of it (a Khronos sample has a vertex
// at 0.19, normalised on conversion), but none has twice that: such a sum is a broken file.
constexpr double highestWeightSum = 2.0;

QString NameOf(const aiString& name)
{
    return QString::fromUtf8(name.C_Str());
}

// Index of the first key whose time is before its predecessor's; -1 when none is.
template <typename Key>
long FirstKeyGoingBack(const Key* keys, unsigned count)
{
    // Starts at 1 because each key is compared with the one before it: times 0, 2, 1 give 2. Equal
    // neighbours pass, and a null array gives -1.
    for (unsigned k = 1; keys && k < count; ++k)
        if (keys[k].mTime < keys[k - 1].mTime)
            return static_cast<long>(k);
    return -1;
}

QString KeyGoingBack(const aiAnimation* animation, unsigned index, const aiString& target, long key,
                     const char* what)
{
    // An animation without a name is shown by its index, unquoted, which tells it apart from one
    // whose name is a number.
    const QString name = animation->mName.length > 0 ? QStringLiteral("\"%1\"").arg(NameOf(animation->mName))
                                                     : QString::number(index);
    // One arg call with all four strings fills the places in a single pass, so a name containing
    // "%1" is not itself filled in.
    return QStringLiteral("Key %1 of the %2 of \"%3\" in animation %4 comes before the key it follows")
        .arg(QString::number(key), QLatin1String(what), NameOf(target), name);
}
} // namespace

QString GltfSceneCheck::FindProblem(const aiScene* scene)
{
    QString problem;
    for (unsigned m = 0; problem.isEmpty() && m < scene->mNumMeshes; ++m)
        if (scene->mMeshes[m])
            problem = CheckWeights(scene->mMeshes[m]);
    for (unsigned a = 0; problem.isEmpty() && a < scene->mNumAnimations; ++a)
        if (scene->mAnimations[a])
            problem = CheckKeyTimes(scene->mAnimations[a], a);
    return problem;
}

QString GltfSceneCheck::CheckWeights(const aiMesh* mesh)
{
    const QString which = QStringLiteral("Mesh \"%1\"").arg(NameOf(mesh->mName));
    // One running sum per vertex, since a vertex's weights are spread over the bones' lists and
    // are complete only after the last bone.
    std::vector<double> sums(mesh->mNumVertices, 0.0);
    // Set by the first weight entry, even one of weight 0. From then on each vertex of the mesh
    // needs a sum above 0 and up to 2: 0.19 passes, while 0, 2.5 and NaN fail.
    bool weighted = false;
    for (unsigned b = 0; mesh->mBones && b < mesh->mNumBones; ++b)
    {
        const aiBone* bone = mesh->mBones[b];
        for (unsigned w = 0; bone && bone->mWeights && w < bone->mNumWeights; ++w)
        {
            const aiVertexWeight& weight = bone->mWeights[w];
            // Must come before the sum is touched, as the id indexes sums directly. The mesh name
            // is joined on after arg has run, so a "%" in it does no harm.
            if (weight.mVertexId >= mesh->mNumVertices)
                return which + QStringLiteral("'s bone \"%1\" weights vertex %2, beyond its %3 vertices")
                                   .arg(NameOf(bone->mName), QString::number(weight.mVertexId),
                                        QString::number(mesh->mNumVertices));
            sums[weight.mVertexId] += weight.mWeight;
            weighted = true;
        }
    }
    // A mesh that no weight reaches follows its node as a whole.
    for (unsigned v = 0; weighted && v < mesh->mNumVertices; ++v)
        if (!(sums[v] > 0.0 && sums[v] <= highestWeightSum))
            return which + QStringLiteral("'s vertex %1 has weights that sum to %2 (counting those above zero), "
                                          "not about 1")
                               .arg(QString::number(v), QString::number(sums[v]));
    return QString();
}

QString GltfSceneCheck::CheckKeyTimes(const aiAnimation* animation, unsigned index)
{
    for (unsigned c = 0; animation->mChannels && c < animation->mNumChannels; ++c)
    {
        const aiNodeAnim* channel = animation->mChannels[c];
        if (!channel)
            continue;
        // All three tracks are scanned first; their order here decides which is reported when
        // several go back.
        const struct
        {
            long key;
            const char* what;
        } tracks[] = {{FirstKeyGoingBack(channel->mPositionKeys, channel->mNumPositionKeys), "translation"},
                      {FirstKeyGoingBack(channel->mRotationKeys, channel->mNumRotationKeys), "rotation"},
                      {FirstKeyGoingBack(channel->mScalingKeys, channel->mNumScalingKeys), "scale"}};
        for (const auto& track : tracks)
            if (track.key >= 0)
                return KeyGoingBack(animation, index, channel->mNodeName, track.key, track.what);
    }
    // Reached only when no node channel is at fault.
    for (unsigned c = 0; animation->mMorphMeshChannels && c < animation->mNumMorphMeshChannels; ++c)
    {
        const aiMeshMorphAnim* channel = animation->mMorphMeshChannels[c];
        if (!channel)
            continue;
        if (const long key = FirstKeyGoingBack(channel->mKeys, channel->mNumKeys); key >= 0)
            return KeyGoingBack(animation, index, channel->mName, key, "morph weights");
    }
    return QString();
}
