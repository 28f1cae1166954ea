#include "verify/AssimpReferenceSkinning.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "verify/ColladaSourceReader.h"

#include "importer/ModelFormat.h"
#include "importer/collada/ColladaAssimpDocument.h"
#include "importer/collada/MorphTargetAttachment.h"

#include <QFile>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>

namespace
{
using Matrix3 = aiMatrix3x3t<double>;

// Index of the last key at or before ticks (0 when ticks lies before every key), and the
// factor of ticks between it and the next key (0 on or beyond the last key).
template <typename Key>
unsigned KeyAt(const Key* keys, unsigned count, double ticks, float& factor)
{
    const Key* after = std::upper_bound(keys, keys + count, ticks,
                                        [](double time, const Key& key) { return time < key.mTime; });
    factor = 0.0f;
    if (after == keys)
        return 0;
    const unsigned i = static_cast<unsigned>(after - keys - 1);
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
    if (channel->mNumRotationKeys == 0)
        return aiQuaternion();
    float factor = 0.0f;
    const unsigned i = KeyAt(channel->mRotationKeys, channel->mNumRotationKeys, ticks, factor);
    aiQuaternion rotation = channel->mRotationKeys[i].mValue;
    if (factor != 0.0f)
        aiQuaternion::Interpolate(rotation, channel->mRotationKeys[i].mValue, channel->mRotationKeys[i + 1].mValue,
                                  factor);
    return rotation.Normalize();
}

// Translation, rotation, then scale applied first.
aiMatrix4x4 Compose(const aiVector3D& position, const aiQuaternion& rotation, const aiVector3D& scaling)
{
    aiMatrix4x4 translation;
    aiMatrix4x4 scale;
    aiMatrix4x4::Translation(position, translation);
    aiMatrix4x4::Scaling(scaling, scale);
    return translation * aiMatrix4x4(rotation.GetMatrix()) * scale;
}

// The channel's local transform at ticks from Assimp's keys.
aiMatrix4x4 KeyTransform(const aiNodeAnim* channel, double ticks)
{
    const aiVector3D position =
        VectorAt(channel->mPositionKeys, channel->mNumPositionKeys, ticks, aiVector3D(0.0f, 0.0f, 0.0f));
    const aiVector3D scaling = VectorAt(channel->mScalingKeys, channel->mNumScalingKeys, ticks, aiVector3D(1.0f, 1.0f, 1.0f));
    return Compose(position, RotationAt(channel, ticks), scaling);
}

Matrix3 Upper(const aiMatrix4x4& m)
{
    return Matrix3(m.a1, m.a2, m.a3, m.b1, m.b2, m.b3, m.c1, m.c2, m.c3);
}

// Splits a (not singular) into a rotation times a symmetric stretch (the polar decomposition,
// by Newton's iteration), which holds a shear where a scale along the axes cannot. False for
// a matrix too near singular.
bool Polar(const Matrix3& a, Matrix3& rotation, Matrix3& stretch)
{
    const double determinant = a.Determinant();
    if (!(std::fabs(determinant) > 1e-12))
        return false;
    Matrix3 q = a;
    for (int iteration = 0; iteration < 60; ++iteration)
    {
        Matrix3 inverseTranspose = q;
        inverseTranspose.Inverse().Transpose();
        double change = 0.0;
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 3; ++c)
            {
                const double next = 0.5 * (q[r][c] + inverseTranspose[r][c]);
                change = std::max(change, std::fabs(next - q[r][c]));
                q[r][c] = next;
            }
        if (change < 1e-12)
            break;
    }
    // A mirroring goes into the stretch, so that the rotation is a proper one.
    if (determinant < 0.0)
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 3; ++c)
                q[r][c] = -q[r][c];
    rotation = q;
    stretch = Matrix3(q).Transpose() * a;
    return true;
}

// A file's matrix between two keys: rotations interpolated as Assimp's quaternions are, the
// stretches and translations linearly; exact on the keys, and the same as Assimp's keys
// where there is no shear. Element by element for a singular matrix.
aiMatrix4x4 Blend(const aiMatrix4x4& a, const aiMatrix4x4& b, float factor)
{
    Matrix3 rotationA, stretchA, rotationB, stretchB;
    aiMatrix4x4 result;
    if (!Polar(Upper(a), rotationA, stretchA) || !Polar(Upper(b), rotationB, stretchB))
    {
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c)
                result[r][c] = a[r][c] + (b[r][c] - a[r][c]) * factor;
        return result;
    }
    aiQuaterniont<double> rotation;
    aiQuaterniont<double>::Interpolate(rotation, aiQuaterniont<double>(rotationA), aiQuaterniont<double>(rotationB),
                                       factor);
    Matrix3 stretch;
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            stretch[r][c] = stretchA[r][c] + (stretchB[r][c] - stretchA[r][c]) * factor;
    const Matrix3 upper = rotation.Normalize().GetMatrix() * stretch;
    for (unsigned r = 0; r < 3; ++r)
    {
        for (unsigned c = 0; c < 3; ++c)
            result[r][c] = static_cast<ai_real>(upper[r][c]);
        result[r][3] = a[r][3] + (b[r][3] - a[r][3]) * factor;
    }
    return result;
}

// Whether Assimp's key k of channel, composed again, differs from the file's matrix there
// (by more than rounding, relative to the matrix's largest column).
bool KeyLosesShear(const aiNodeAnim* channel, unsigned k, const aiMatrix4x4& file)
{
    const aiMatrix4x4 key = Compose(channel->mPositionKeys[k].mValue, channel->mRotationKeys[k].mValue,
                                    channel->mScalingKeys[k].mValue);
    double size = 0.0;
    double difference = 0.0;
    for (unsigned c = 0; c < 3; ++c)
        size = std::max(size, std::sqrt(double(file[0][c]) * file[0][c] + double(file[1][c]) * file[1][c] +
                                        double(file[2][c]) * file[2][c]));
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            difference = std::max(difference, std::fabs(double(key[r][c]) - file[r][c]));
    return difference > 1e-4 * std::max(size, 1e-6);
}

// Whether channel's keys fall on the track's times (its own keys, with Assimp's tick rate).
bool SameKeys(const aiNodeAnim* channel, double ticksPerSecond, const ColladaSourceReader::MatrixTrack& track)
{
    const size_t count = track.seconds.size();
    if (channel->mNumPositionKeys != count || channel->mNumRotationKeys != count || channel->mNumScalingKeys != count)
        return false;
    for (size_t k = 0; k < count; ++k)
        if (std::fabs(channel->mPositionKeys[k].mTime / ticksPerSecond - track.seconds[k]) > 1e-4)
            return false;
    return true;
}

// Adds weight to the vertex's entry for bone, a new one when it has none.
void AddWeight(std::vector<ReferenceSkinning::Influence>& vertex, unsigned bone, float weight)
{
    for (ReferenceSkinning::Influence& influence : vertex)
        if (influence.bone == bone)
        {
            influence.weight += weight;
            return;
        }
    vertex.push_back({bone, weight});
}

Ogre::Vector3 ToOgre(const aiVector3D& v)
{
    return Ogre::Vector3(v.x, v.y, v.z);
}
} // namespace

AssimpReferenceSkinning::AssimpReferenceSkinning() :
    importer(new Assimp::Importer),
    scene(nullptr)
{
}

AssimpReferenceSkinning::~AssimpReferenceSkinning() = default;

bool AssimpReferenceSkinning::Read(const QString& path)
{
    scene = ReadScene(path);
    if (!scene || !scene->mRootNode)
    {
        LogError("DeformationCheck: Assimp cannot read " + path + ": " + QString::fromUtf8(importer->GetErrorString()));
        scene = nullptr;
        return false;
    }
    channels.resize(scene->mNumAnimations);
    IndexNodes(scene->mRootNode, -1);
    Collect();
    if (ModelFormatFromRef(path) == ModelFormat::Collada)
        ReadSource(path);
    Finish();
    return true;
}

const aiScene* AssimpReferenceSkinning::ReadScene(const QString& path)
{
    // Assimp refuses a COLLADA file with morph controllers, and misreads weight lists that begin
    // with a blank: it reads the same document the conversion reads, and the targets become the
    // meshes' shapes as they do there.
    QFile file(path);
    const QByteArray bytes =
        ModelFormatFromRef(path) == ModelFormat::Collada && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    ColladaMorphs morphs;
    const ColladaAssimpDocument document(bytes.constData(), static_cast<size_t>(bytes.size()), morphs);
    if (!document.Edited())
        return importer->ReadFile(QFile::encodeName(path).toStdString(), 0);
    const aiScene* read = importer->ReadFileFromMemory(document.Data(), document.Size(), 0, "dae");
    QStringList warnings; // the conversion has told them
    if (read)
        MorphTargetAttachment::Attach(*const_cast<aiScene*>(read), morphs, warnings);
    return read;
}

void AssimpReferenceSkinning::IndexNodes(const aiNode* node, int parent)
{
    const int index = static_cast<int>(nodes.size());
    nodes.push_back(node);
    nodeNames.push_back(node->mName.C_Str());
    parents.push_back(parent);
    for (unsigned a = 0; a < scene->mNumAnimations; ++a)
    {
        const aiAnimation* animation = scene->mAnimations[a];
        const aiNodeAnim* found = nullptr;
        for (unsigned c = 0; animation && !found && c < animation->mNumChannels; ++c)
            if (animation->mChannels[c] && animation->mChannels[c]->mNodeName == node->mName)
                found = animation->mChannels[c];
        channels[a].push_back(found);
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        IndexNodes(node->mChildren[c], index);
}

void AssimpReferenceSkinning::Collect()
{
    // Meshes move by their bones, or by their nodes' animation.
    bool moves = scene->mNumAnimations > 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        moves = moves || (scene->mMeshes[m] && scene->mMeshes[m]->mNumBones > 0 && scene->mMeshes[m]->mBones);
    for (size_t n = 0; moves && n < nodes.size(); ++n)
        for (unsigned i = 0; i < nodes[n]->mNumMeshes; ++i)
            if (nodes[n]->mMeshes[i] < scene->mNumMeshes && scene->mMeshes[nodes[n]->mMeshes[i]])
                AddListing(static_cast<int>(n), scene->mMeshes[nodes[n]->mMeshes[i]]);
}

void AssimpReferenceSkinning::AddListing(int node, const aiMesh* mesh)
{
    // Each vertex's weight per bone of the mesh, entries of one bone added up.
    std::vector<std::vector<Influence>> weights(mesh->mNumVertices);
    for (unsigned b = 0; mesh->mBones && b < mesh->mNumBones; ++b)
    {
        const aiBone* bone = mesh->mBones[b];
        if (!bone)
            continue;
        const auto named = std::find_if(nodes.begin(), nodes.end(),
                                        [bone](const aiNode* candidate) { return candidate->mName == bone->mName; });
        const unsigned index = AddBone(named == nodes.end() ? -1 : static_cast<int>(named - nodes.begin()),
                                       bone->mOffsetMatrix, bone->mName.C_Str());
        for (unsigned w = 0; w < bone->mNumWeights; ++w)
            if (bone->mWeights[w].mVertexId < mesh->mNumVertices && bone->mWeights[w].mWeight > 0.0f)
                AddWeight(weights[bone->mWeights[w].mVertexId], index, bone->mWeights[w].mWeight);
    }
    const size_t first = VertexCount();
    for (unsigned s = 0; s < mesh->mNumAnimMeshes; ++s)
    {
        const aiAnimMesh* shape = mesh->mAnimMeshes[s];
        if (!shape || !shape->mVertices || shape->mNumVertices != mesh->mNumVertices)
            continue;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v)
            AddShapePosition(shape->mName.C_Str(), first + v, ToOgre(shape->mVertices[v]));
    }
    for (unsigned v = 0; v < mesh->mNumVertices; ++v)
        AddVertex(ToOgre(mesh->mVertices[v]), node, weights[v]);
}

void AssimpReferenceSkinning::ReadSource(const QString& path)
{
    ColladaSourceReader source;
    if (!source.Read(path))
        return;
    // Assimp has scaled the root node by the stated unit: positions are in metres.
    metresPerUnit = source.StatedMetres() ? 1.0 : 0.0;
    for (unsigned a = 0; a < scene->mNumAnimations; ++a)
    {
        const double ticksPerSecond = scene->mAnimations[a]->mTicksPerSecond > 0.0 ? scene->mAnimations[a]->mTicksPerSecond : 1.0;
        for (size_t n = 0; n < nodes.size(); ++n)
        {
            const aiNodeAnim* channel = channels[a][n];
            for (const ColladaSourceReader::MatrixTrack& track : source.Tracks())
            {
                if (!channel || track.node != nodes[n]->mName.C_Str() || !SameKeys(channel, ticksPerSecond, track))
                    continue;
                size_t sheared = 0;
                for (unsigned k = 0; k < track.matrices.size(); ++k)
                    sheared += KeyLosesShear(channel, k, track.matrices[k]) ? 1 : 0;
                if (sheared > 0)
                    sourceMatrices[channel] = track.matrices;
                shearedKeys += sheared;
                break;
            }
        }
    }
}

unsigned AssimpReferenceSkinning::AnimationCount() const
{
    return scene ? scene->mNumAnimations : 0;
}

std::string AssimpReferenceSkinning::AnimationName(unsigned a) const
{
    return scene->mAnimations[a]->mName.C_Str();
}

double AssimpReferenceSkinning::AnimationSeconds(unsigned a) const
{
    const aiAnimation* animation = scene->mAnimations[a];
    return animation->mTicksPerSecond > 0.0 ? animation->mDuration / animation->mTicksPerSecond : animation->mDuration;
}

std::vector<double> AssimpReferenceSkinning::KeySeconds(unsigned a) const
{
    const aiAnimation* animation = scene->mAnimations[a];
    const double ticksPerSecond = animation->mTicksPerSecond > 0.0 ? animation->mTicksPerSecond : 1.0;
    std::vector<double> seconds;
    for (unsigned c = 0; c < animation->mNumChannels; ++c)
    {
        const aiNodeAnim* channel = animation->mChannels[c];
        if (!channel)
            continue;
        for (unsigned k = 0; k < channel->mNumPositionKeys; ++k)
            seconds.push_back(channel->mPositionKeys[k].mTime / ticksPerSecond);
        for (unsigned k = 0; k < channel->mNumRotationKeys; ++k)
            seconds.push_back(channel->mRotationKeys[k].mTime / ticksPerSecond);
        for (unsigned k = 0; k < channel->mNumScalingKeys; ++k)
            seconds.push_back(channel->mScalingKeys[k].mTime / ticksPerSecond);
    }
    std::sort(seconds.begin(), seconds.end());
    seconds.erase(std::unique(seconds.begin(), seconds.end()), seconds.end());
    return seconds;
}

aiMatrix4x4 AssimpReferenceSkinning::ChannelTransform(const aiNodeAnim* channel, double ticks) const
{
    const auto source = sourceMatrices.find(channel);
    if (source == sourceMatrices.end())
        return KeyTransform(channel, ticks);
    float factor = 0.0f;
    const unsigned i = KeyAt(channel->mPositionKeys, channel->mNumPositionKeys, ticks, factor);
    return factor == 0.0f ? source->second[i] : Blend(source->second[i], source->second[i + 1], factor);
}

std::vector<aiMatrix4x4> AssimpReferenceSkinning::NodeTransforms(int a, double seconds) const
{
    const aiAnimation* animation = a >= 0 && static_cast<unsigned>(a) < AnimationCount() ? scene->mAnimations[a] : nullptr;
    const double ticks = animation && animation->mTicksPerSecond > 0.0 ? seconds * animation->mTicksPerSecond : seconds;
    std::vector<aiMatrix4x4> transforms(nodes.size());
    for (size_t n = 0; n < nodes.size(); ++n)
    {
        const aiNodeAnim* channel = animation ? channels[a][n] : nullptr;
        const aiMatrix4x4 local = channel ? ChannelTransform(channel, ticks) : nodes[n]->mTransformation;
        // Parents come before their children in walk order.
        transforms[n] = parents[n] < 0 ? local : transforms[parents[n]] * local;
    }
    return transforms;
}
