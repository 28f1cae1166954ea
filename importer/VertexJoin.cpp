#include "importer/VertexJoin.h"

#include <assimp/scene.h>

#include <cstdint>
#include <cstring>

namespace
{
constexpr unsigned unset = ~0u;
constexpr unsigned used = ~0u - 1; // a vertex that faces use, before it is numbered
// Assimp's join tolerance, compared with squared lengths of differences as Assimp does.
constexpr float squareTolerance = 1e-5f * 1e-5f;

bool Close(const aiVector3D& a, const aiVector3D& b)
{
    // Written so that a NaN counts as a difference.
    return (a - b).SquareLength() <= squareTolerance;
}

bool Close(const aiColor4D& a, const aiColor4D& b)
{
    const float r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b, al = a.a - b.a;
    return r * r + g * g + bl * bl + al * al <= squareTolerance;
}

// Both arrays absent, or both present with close values at a and b.
template <typename T>
bool CloseIn(const T* values, unsigned a, unsigned b)
{
    return !values || Close(values[a], values[b]);
}

// The vertex attributes that meshes and morph sets share, compared alike.
template <typename Vertices>
bool SameAttributes(const Vertices& set, unsigned a, unsigned b)
{
    if (!CloseIn(set.mVertices, a, b) || !CloseIn(set.mNormals, a, b) || !CloseIn(set.mTangents, a, b) ||
        !CloseIn(set.mBitangents, a, b))
        return false;
    for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c)
        if (!CloseIn(set.mTextureCoords[c], a, b))
            return false;
    for (unsigned c = 0; c < AI_MAX_NUMBER_OF_COLOR_SETS; ++c)
        if (!CloseIn(set.mColors[c], a, b))
            return false;
    return true;
}

uint32_t Bits(float value)
{
    value += 0.0f; // -0 becomes +0: they are the same position
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool SamePosition(const aiVector3D& a, const aiVector3D& b)
{
    return Bits(a.x) == Bits(b.x) && Bits(a.y) == Bits(b.y) && Bits(a.z) == Bits(b.z);
}

uint32_t PositionHash(const aiVector3D& p)
{
    uint64_t h = Bits(p.x);
    h = h * 0x9E3779B97F4A7C15ull ^ Bits(p.y);
    h = h * 0x9E3779B97F4A7C15ull ^ Bits(p.z);
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(h >> 32);
}

// Keeps the values of the kept vertices, in their new order, in place: kept vertices are in
// rising order, so no value is overwritten before it is moved, and no fresh array has to be
// faulted in. The array keeps its old length, which Assimp's delete[] does not mind.
template <typename T>
void Compact(T* values, const std::vector<unsigned>& kept)
{
    if (!values)
        return;
    for (size_t i = 0; i < kept.size(); ++i)
        values[i] = values[kept[i]];
}

template <typename Vertices>
void CompactSet(Vertices& set, const std::vector<unsigned>& kept)
{
    Compact(set.mVertices, kept);
    Compact(set.mNormals, kept);
    Compact(set.mTangents, kept);
    Compact(set.mBitangents, kept);
    for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c)
        Compact(set.mTextureCoords[c], kept);
    for (unsigned c = 0; c < AI_MAX_NUMBER_OF_COLOR_SETS; ++c)
        Compact(set.mColors[c], kept);
    set.mNumVertices = static_cast<unsigned>(kept.size());
}
} // namespace

void VertexJoin::JoinScene(aiScene& scene, size_t* verticesBefore, size_t* verticesAfter)
{
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
    {
        aiMesh* mesh = scene.mMeshes[m];
        if (!mesh)
            continue;
        if (verticesBefore)
            *verticesBefore += mesh->mNumVertices;
        JoinMesh(*mesh);
        if (verticesAfter)
            *verticesAfter += mesh->mNumVertices;
    }
    scene.mFlags |= AI_SCENE_FLAGS_NON_VERBOSE_FORMAT;
}

bool VertexJoin::JoinMesh(aiMesh& mesh)
{
    if (!mesh.mVertices || mesh.mNumVertices == 0 || mesh.mNumFaces == 0 || !mesh.mFaces || DoesNotFit(mesh))
        return false;
    const unsigned count = mesh.mNumVertices;
    newIndex.assign(count, unset);
    kept.clear();
    // Sized for the kept vertices as they come (often a sixth of the face corners), so that the
    // table stays small enough for the caches.
    slots.assign(1024, Slot{0, unset});
    GatherWeights(mesh);

    // Vertices are visited in their own order, as Assimp's join does (for face-corner data that
    // is also the order of first use), so that both joins number the result alike.
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
        for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices; ++i)
            newIndex[mesh.mFaces[f].mIndices[i]] = used;
    for (unsigned v = 0; v < count; ++v)
        if (newIndex[v] == used)
            newIndex[v] = FindOrKeep(mesh, v);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
        for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices; ++i)
            mesh.mFaces[f].mIndices[i] = newIndex[mesh.mFaces[f].mIndices[i]];
    CompactVertices(mesh);
    RemapBones(mesh);
    return true;
}

bool VertexJoin::DoesNotFit(const aiMesh& mesh)
{
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
    {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices > 0 && !face.mIndices)
            return true;
        for (unsigned i = 0; i < face.mNumIndices; ++i)
            if (face.mIndices[i] >= mesh.mNumVertices)
                return true;
    }
    for (unsigned s = 0; s < mesh.mNumAnimMeshes; ++s)
        if (!mesh.mAnimMeshes || !mesh.mAnimMeshes[s] || mesh.mAnimMeshes[s]->mNumVertices != mesh.mNumVertices)
            return true;
    return false;
}

void VertexJoin::GatherWeights(const aiMesh& mesh)
{
    weightStart.assign(mesh.mNumBones ? mesh.mNumVertices + 1 : 0, 0u);
    weights.clear();
    if (!mesh.mNumBones || !mesh.mBones)
        return;
    // Counted, summed to each vertex's end, then placed backwards so that each entry ends at its
    // vertex's start: two linear passes over the weights, no second offset array.
    for (unsigned b = 0; b < mesh.mNumBones; ++b)
        if (const aiBone* bone = mesh.mBones[b])
            for (unsigned w = 0; w < bone->mNumWeights; ++w)
                if (bone->mWeights[w].mVertexId < mesh.mNumVertices)
                    ++weightStart[bone->mWeights[w].mVertexId];
    for (size_t v = 1; v < weightStart.size(); ++v)
        weightStart[v] += weightStart[v - 1];
    weights.resize(weightStart.back());
    for (unsigned b = mesh.mNumBones; b-- > 0;)
        if (const aiBone* bone = mesh.mBones[b])
            for (unsigned w = bone->mNumWeights; w-- > 0;)
            {
                const aiVertexWeight& weight = bone->mWeights[w];
                if (weight.mVertexId < mesh.mNumVertices)
                    weights[--weightStart[weight.mVertexId]] = {b, weight.mWeight};
            }
}

unsigned VertexJoin::FindOrKeep(const aiMesh& mesh, unsigned v)
{
    const size_t mask = slots.size() - 1;
    const aiVector3D& position = mesh.mVertices[v];
    const uint32_t hash = PositionHash(position);
    size_t slot = hash & mask;
    for (; slots[slot].index != unset; slot = (slot + 1) & mask)
    {
        // The hash is compared first, so that other positions cost no look at their vertex.
        const Slot& candidate = slots[slot];
        if (candidate.hash == hash && SamePosition(mesh.mVertices[kept[candidate.index]], position) &&
            Same(mesh, kept[candidate.index], v))
            return candidate.index;
    }
    const unsigned index = static_cast<unsigned>(kept.size());
    slots[slot] = {hash, index};
    kept.push_back(v);
    if (2 * kept.size() > slots.size())
        GrowTable();
    return index;
}

void VertexJoin::GrowTable()
{
    std::vector<Slot> grown(2 * slots.size(), Slot{0, unset});
    const size_t mask = grown.size() - 1;
    for (const Slot& entry : slots)
    {
        if (entry.index == unset)
            continue;
        size_t slot = entry.hash & mask;
        while (grown[slot].index != unset)
            slot = (slot + 1) & mask;
        grown[slot] = entry;
    }
    slots.swap(grown);
}

bool VertexJoin::Same(const aiMesh& mesh, unsigned a, unsigned b) const
{
    if (!SameAttributes(mesh, a, b))
        return false;
    for (unsigned s = 0; s < mesh.mNumAnimMeshes; ++s)
        if (!SameAttributes(*mesh.mAnimMeshes[s], a, b))
            return false;
    return weightStart.empty() || SameWeights(a, b);
}

bool VertexJoin::SameWeights(unsigned a, unsigned b) const
{
    const unsigned count = weightStart[a + 1] - weightStart[a];
    if (weightStart[b + 1] - weightStart[b] != count)
        return false;
    for (unsigned i = 0; i < count; ++i)
    {
        const VertexWeight& x = weights[weightStart[a] + i];
        const VertexWeight& y = weights[weightStart[b] + i];
        const float difference = x.weight - y.weight;
        if (x.bone != y.bone || !(difference * difference <= squareTolerance))
            return false;
    }
    return true;
}

void VertexJoin::CompactVertices(aiMesh& mesh) const
{
    CompactSet(mesh, kept);
    for (unsigned s = 0; s < mesh.mNumAnimMeshes; ++s)
        CompactSet(*mesh.mAnimMeshes[s], kept);
}

void VertexJoin::RemapBones(aiMesh& mesh) const
{
    for (unsigned b = 0; b < mesh.mNumBones && mesh.mBones; ++b)
    {
        aiBone* bone = mesh.mBones[b];
        if (!bone)
            continue;
        unsigned written = 0;
        for (unsigned w = 0; w < bone->mNumWeights; ++w)
        {
            const aiVertexWeight weight = bone->mWeights[w];
            if (weight.mVertexId >= newIndex.size() || newIndex[weight.mVertexId] == unset ||
                kept[newIndex[weight.mVertexId]] != weight.mVertexId)
                continue;
            bone->mWeights[written++] = aiVertexWeight(newIndex[weight.mVertexId], weight.mWeight);
        }
        bone->mNumWeights = written;
    }
}
