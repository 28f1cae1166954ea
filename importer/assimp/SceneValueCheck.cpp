/*
 * Walks a scene depth first through its nodes, then its meshes with their bones, its animations
 * and its materials, and stops at the first value that is not finite. FindProblem drives the walk,
 * and each check returns a finished sentence or an empty string, so an empty string is the signal
 * to go on. The IsFinite overloads reduce every Assimp type to single numbers, and the two search
 * templates turn an array into an index or -1. Nothing is shared between the checks and the scene
 * is only read, so the checks can be run repeatedly.
 */
#include "importer/assimp/SceneValueCheck.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <cmath>

namespace
{
// Floats widen to double exactly, so one test serves both the float values and the double key
// times without turning a large finite number into infinity.
bool IsFinite(double value)
{
    return std::isfinite(value);
}

bool IsFinite(const aiVector3D& v)
{
    return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z);
}

bool IsFinite(const aiColor4D& c)
{
    return IsFinite(c.r) && IsFinite(c.g) && IsFinite(c.b) && IsFinite(c.a);
}

bool IsFinite(const aiQuaternion& q)
{
    return IsFinite(q.w) && IsFinite(q.x) && IsFinite(q.y) && IsFinite(q.z);
}

bool IsFinite(const aiMatrix4x4& m)
{
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned column = 0; column < 4; ++column)
            if (!IsFinite(m[row][column]))
                return false;
    return true;
}

// Index of the first entry that is not finite; -1 when all are (or there is no array).
template <typename T>
long FirstNonFinite(const T* values, unsigned count)
{
    for (unsigned i = 0; values && i < count; ++i)
        if (!IsFinite(values[i]))
            return static_cast<long>(i);
    return -1;
}

// Index of the first key whose time or value is not finite, with which of the two in what.
template <typename Key>
long FirstNonFiniteKey(const Key* keys, unsigned count, const char*& what, const char* valueName)
{
    for (unsigned i = 0; keys && i < count; ++i)
    {
        // Set before the test, so it also changes when no key fails: it means something only when
        // the result is not -1. A key with both parts bad is reported by its time.
        what = !IsFinite(keys[i].mTime) ? "time" : valueName;
        if (!IsFinite(keys[i].mTime) || !IsFinite(keys[i].mValue))
            return static_cast<long>(i);
    }
    return -1;
}

QString NameOf(const aiString& name)
{
    return QString::fromUtf8(name.C_Str());
}

QString MeshProblem(const aiMesh* mesh, const char* what, long vertex)
{
    // The three texts go into one arg call because chained calls would take a "%1" inside a mesh
    // name for a placeholder.
    return QStringLiteral("Mesh \"%1\" has a %2 that is not finite (vertex %3)")
        .arg(NameOf(mesh->mName), QLatin1String(what), QString::number(vertex));
}
} // namespace

QString SceneValueCheck::FindProblem(const aiScene* scene)
{
    QString problem = scene->mRootNode ? CheckNode(scene->mRootNode) : QString();
    // Each loop tests problem first, so an earlier find ends this loop and skips the later ones,
    // and is never overwritten.
    for (unsigned m = 0; problem.isEmpty() && m < scene->mNumMeshes; ++m)
        if (scene->mMeshes[m])
            problem = CheckMesh(scene->mMeshes[m]);
    for (unsigned a = 0; problem.isEmpty() && a < scene->mNumAnimations; ++a)
        if (scene->mAnimations[a])
            problem = CheckAnimation(scene->mAnimations[a]);
    for (unsigned m = 0; problem.isEmpty() && m < scene->mNumMaterials; ++m)
        if (scene->mMaterials[m])
            problem = CheckMaterial(scene->mMaterials[m]);
    return problem;
}

QString SceneValueCheck::CheckNode(const aiNode* node)
{
    if (!IsFinite(node->mTransformation))
        return QStringLiteral("Node \"%1\" has a transformation that is not finite").arg(NameOf(node->mName));
    // A parent is tested before its children, so the node named is the topmost bad one on its
    // branch.
    for (unsigned c = 0; c < node->mNumChildren; ++c)
    {
        const QString problem = CheckNode(node->mChildren[c]);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

QString SceneValueCheck::CheckMesh(const aiMesh* mesh)
{
    const unsigned count = mesh->mNumVertices;
    // Arrays the mesh lacks stay in the table as null, which FirstNonFinite passes as having no
    // problem.
    const struct
    {
        const aiVector3D* values;
        const char* what;
    } attributes[] = {{mesh->mVertices, "position"},
                      {mesh->mNormals, "normal"},
                      {mesh->mTangents, "tangent"},
                      {mesh->mBitangents, "bitangent"}};
    for (const auto& attribute : attributes)
        if (const long vertex = FirstNonFinite(attribute.values, count); vertex >= 0)
            return MeshProblem(mesh, attribute.what, vertex);
    // Every slot is tried rather than stopping at the first empty one, so a set behind a gap is
    // checked too.
    for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c)
        if (const long vertex = FirstNonFinite(mesh->mTextureCoords[c], count); vertex >= 0)
            return MeshProblem(mesh, "texture coordinate", vertex);
    for (unsigned s = 0; s < AI_MAX_NUMBER_OF_COLOR_SETS; ++s)
        if (const long vertex = FirstNonFinite(mesh->mColors[s], count); vertex >= 0)
            return MeshProblem(mesh, "colour", vertex);
    return CheckBones(mesh);
}

QString SceneValueCheck::CheckBones(const aiMesh* mesh)
{
    for (unsigned b = 0; mesh->mBones && b < mesh->mNumBones; ++b)
    {
        const aiBone* bone = mesh->mBones[b];
        if (!bone)
            continue;
        const QString which =
            QStringLiteral("Bone \"%1\" of mesh \"%2\"").arg(NameOf(bone->mName), NameOf(mesh->mName));
        if (!IsFinite(bone->mOffsetMatrix))
            return which + QStringLiteral(" has a bind pose that is not finite");
        // The message gives the vertex the weight belongs to, not its place in the bone's list: a
        // bad third weight with mVertexId 57 is reported as vertex 57.
        for (unsigned w = 0; bone->mWeights && w < bone->mNumWeights; ++w)
            if (!IsFinite(bone->mWeights[w].mWeight))
                return which +
                       QStringLiteral(" has a weight that is not finite (vertex %1)").arg(bone->mWeights[w].mVertexId);
    }
    return QString();
}

QString SceneValueCheck::CheckAnimation(const aiAnimation* animation)
{
    const QString name = NameOf(animation->mName);
    if (!IsFinite(animation->mDuration) || !IsFinite(animation->mTicksPerSecond))
        return QStringLiteral("Animation \"%1\" has a duration or tick rate that is not finite").arg(name);
    for (unsigned c = 0; c < animation->mNumChannels; ++c)
    {
        const aiNodeAnim* channel = animation->mChannels[c];
        if (!channel)
            continue;
        const char* what = "";
        // A later track is searched only while key is negative, so key and what come from the same
        // track. With sound positions and a NaN in rotation key 3, the first search gives -1, the
        // second gives 3 and sets what to "rotation", and the scale search is skipped.
        long key = FirstNonFiniteKey(channel->mPositionKeys, channel->mNumPositionKeys, what, "position");
        if (key < 0)
            key = FirstNonFiniteKey(channel->mRotationKeys, channel->mNumRotationKeys, what, "rotation");
        if (key < 0)
            key = FirstNonFiniteKey(channel->mScalingKeys, channel->mNumScalingKeys, what, "scale");
        if (key >= 0)
            return QStringLiteral("Key %1 of node \"%2\" in animation \"%3\" has a %4 that is not finite")
                .arg(QString::number(key), NameOf(channel->mNodeName), name, QLatin1String(what));
    }
    return QString();
}

QString SceneValueCheck::CheckMaterial(const aiMaterial* material)
{
    // Each AI_MATKEY macro expands to a key, a type and an index, which fill the three fields in
    // this order.
    const struct
    {
        const char* key;
        unsigned type;
        unsigned index;
    } colours[] = {
        {AI_MATKEY_COLOR_AMBIENT}, {AI_MATKEY_COLOR_DIFFUSE}, {AI_MATKEY_COLOR_SPECULAR}, {AI_MATKEY_COLOR_EMISSIVE}};
    // Stays empty when the material has no name, and the message then shows empty quotes.
    aiString name;
    material->Get(AI_MATKEY_NAME, name);
    for (const auto& colour : colours)
    {
        aiColor4D value;
        // A colour the material does not have fails the Get and is passed over, so absence is no
        // problem.
        if (material->Get(colour.key, colour.type, colour.index, value) == AI_SUCCESS && !IsFinite(value))
            return QStringLiteral("Material \"%1\" has a colour \"%2\" that is not finite")
                .arg(NameOf(name), QLatin1String(colour.key));
    }
    float shininess = 0.0f;
    if (material->Get(AI_MATKEY_SHININESS, shininess) == AI_SUCCESS && !IsFinite(shininess))
        return QStringLiteral("Material \"%1\" has a shininess that is not finite").arg(NameOf(name));
    return QString();
}
