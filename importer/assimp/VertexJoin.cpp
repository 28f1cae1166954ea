#include "importer/assimp/VertexJoin.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
constexpr unsigned unset = ~0u;
constexpr unsigned used = ~0u - 1; // a vertex that faces use, before it is numbered
// Assimp's join tolerance, compared with squared lengths of differences as Assimp does.
constexpr float squareTolerance = 1e-5f * 1e-5f;
// How many vertices ahead the table slot of a position is fetched into the cache (a power of two).
constexpr unsigned lookAhead = 16;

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

// True when a and b lie within the tolerance, summed in the order of Assimp's squared length;
// written so that a NaN counts as a difference.
bool Close(const aiVector3D& a, const aiVector3D& b)
{
    const aiVector3D d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z <= squareTolerance;
}

bool Close(const aiColor4D& a, const aiColor4D& b)
{
    const aiColor4D d = a - b;
    return d.r * d.r + d.g * d.g + d.b * d.b + d.a * d.a <= squareTolerance;
}

// Adds each vertex's later entries of the bone into its first, the other entries keeping their
// order; true when any were added. Loaders list a bone's weights in vertex order, where a
// vertex's entries lie side by side; in any other order each vertex's first entry is looked up
// (and entries of vertices past the count are left as they are).
bool MergeRepeatedWeights(aiBone& bone, unsigned vertices)
{
    aiVertexWeight* weights = bone.mWeights;
    bool ordered = true;
    for (unsigned w = 1; w < bone.mNumWeights && ordered; ++w)
        ordered = weights[w - 1].mVertexId <= weights[w].mVertexId;
    std::vector<unsigned> firstEntry(ordered ? 0 : vertices, unset); // per vertex, once out of order
    unsigned written = 0;
    for (unsigned w = 0; w < bone.mNumWeights; ++w)
    {
        const aiVertexWeight weight = weights[w];
        unsigned first = unset;
        if (ordered)
            first = written > 0 && weights[written - 1].mVertexId == weight.mVertexId ? written - 1 : unset;
        else if (weight.mVertexId < vertices)
        {
            unsigned& entry = firstEntry[weight.mVertexId];
            first = entry;
            if (entry == unset)
                entry = written;
        }
        if (first != unset)
            weights[first].mWeight += weight.mWeight;
        else
            weights[written++] = weight;
    }
    const bool merged = written != bone.mNumWeights;
    bone.mNumWeights = written;
    return merged;
}

// One bone listed twice for a vertex (3ds Max's OpenCOLLADA exporter writes such skins, and
// Assimp keeps both entries) would take two of the four places that Assimp's weight limit and
// Ogre keep, so each bone's entries for a vertex become one; true when any did.
bool MergeRepeatedWeights(aiMesh& mesh)
{
    bool merged = false;
    for (unsigned b = 0; b < mesh.mNumBones && mesh.mBones; ++b)
        if (mesh.mBones[b])
            merged = MergeRepeatedWeights(*mesh.mBones[b], mesh.mNumVertices) || merged;
    return merged;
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
        if (!JoinMesh(*mesh) && mesh->mNumBones)
            MergeRepeatedWeights(*mesh);
        if (verticesAfter)
            *verticesAfter += mesh->mNumVertices;
    }
    scene.mFlags |= AI_SCENE_FLAGS_NON_VERBOSE_FORMAT;
}

bool VertexJoin::JoinMesh(aiMesh& mesh)
{
    if (!mesh.mVertices || mesh.mNumVertices == 0 || mesh.mNumFaces == 0 || !mesh.mFaces || !MorphSetsFit(mesh) ||
        !MarkUsed(mesh))
        return false;
    kept.clear();
    vectors.clear();
    colours.clear();
    carried.clear();
    ListArrays(mesh);
    for (unsigned m = 0; m < mesh.mNumAnimMeshes; ++m)
        ListArrays(*mesh.mAnimMeshes[m]);
    // Sized for a third of the vertices: room for the kept vertices of face-corner meshes, which
    // are often a sixth of the corners, without growing on the way.
    size_t size = 1024;
    while (size < mesh.mNumVertices / 3)
        size *= 2;
    table.assign(size, Slot{0, unset});
    GatherWeights(mesh);
    NumberUsedVertices(mesh);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
        for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices; ++i)
            mesh.mFaces[f].mIndices[i] = newIndex[mesh.mFaces[f].mIndices[i]];
    SetVertexCounts(mesh);
    RemapBones(mesh);
    MergeRepeatedWeights(mesh);
    return true;
}

void VertexJoin::NumberUsedVertices(const aiMesh& mesh)
{
    // Vertices are visited in their own order, as Assimp's join does (for face-corner data that
    // is also the order of first use), so that both joins number the result alike. The table is
    // larger than the caches and read in the hash's order: the slot of the vertex lookAhead
    // places on is fetched while this one is compared, and its hash is kept for its turn.
    const unsigned count = mesh.mNumVertices;
    uint32_t hashes[lookAhead];
    for (unsigned v = 0; v < lookAhead && v < count; ++v)
        hashes[v] = PositionHash(mesh.mVertices[v]);
    for (unsigned v = 0; v < count; ++v)
    {
        uint32_t& hash = hashes[v % lookAhead];
        const uint32_t own = hash;
        if (v + lookAhead < count)
        {
            hash = PositionHash(mesh.mVertices[v + lookAhead]); // no move writes there before its turn
            __builtin_prefetch(&table[hash & (table.size() - 1)]);
        }
        if (newIndex[v] == used)
            newIndex[v] = FindOrKeep(mesh, v, own);
    }
}

template <typename Vertices>
void VertexJoin::ListArrays(Vertices& set)
{
    for (aiVector3D* values : {set.mVertices, set.mNormals, set.mTangents, set.mBitangents})
        if (values)
            vectors.push_back(values);
    for (aiVector3D* values : set.mTextureCoords)
        if (values && carriedMark != 0.0f && values[0].z == carriedMark)
            carried.push_back(values);
        else if (values)
            vectors.push_back(values);
    for (aiColor4D* values : set.mColors)
        if (values)
            colours.push_back(values);
}

bool VertexJoin::MorphSetsFit(const aiMesh& mesh)
{
    for (unsigned s = 0; s < mesh.mNumAnimMeshes; ++s)
        if (!mesh.mAnimMeshes || !mesh.mAnimMeshes[s] || mesh.mAnimMeshes[s]->mNumVertices != mesh.mNumVertices)
            return false;
    return true;
}

bool VertexJoin::MarkUsed(const aiMesh& mesh)
{
    newIndex.assign(mesh.mNumVertices, unset);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
    {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices > 0 && !face.mIndices)
            return false;
        for (unsigned i = 0; i < face.mNumIndices; ++i)
        {
            if (face.mIndices[i] >= mesh.mNumVertices)
                return false;
            newIndex[face.mIndices[i]] = used;
        }
    }
    return true;
}

void VertexJoin::GatherWeights(const aiMesh& mesh)
{
    if (!mesh.mNumBones)
        return weights.Clear();
    weights.Gather(mesh, [](unsigned, unsigned bone, float weight) { return VertexWeight{bone, weight}; });
}

unsigned VertexJoin::FindOrKeep(const aiMesh& mesh, unsigned v, uint32_t hash)
{
    const size_t mask = table.size() - 1;
    const aiVector3D& position = mesh.mVertices[v];
    size_t slot = hash & mask;
    for (; table[slot].index != unset; slot = (slot + 1) & mask)
    {
        // The hash is compared first, so that other positions cost no look at their vertex.
        const Slot& candidate = table[slot];
        if (candidate.hash == hash && SamePosition(mesh.mVertices[candidate.index], position) &&
            Same(candidate.index, v))
            return candidate.index;
    }
    const unsigned index = static_cast<unsigned>(kept.size());
    table[slot] = {hash, index};
    kept.push_back(v);
    MoveValues(v, index);
    if (2 * kept.size() > table.size())
        GrowTable(mesh);
    return index;
}

void VertexJoin::MoveValues(unsigned from, unsigned to)
{
    // Kept vertices rise (to <= from), and every vertex before from is visited: what lies at to
    // is no longer needed. So the arrays are compacted in place, no fresh array is faulted in,
    // and later comparisons read the dense front of the arrays.
    for (aiVector3D* values : vectors)
        values[to] = values[from];
    for (aiColor4D* values : colours)
        values[to] = values[from];
    for (aiVector3D* values : carried)
        values[to] = values[from];
}

void VertexJoin::GrowTable(const aiMesh& mesh)
{
    // Placed again in the order they were kept, so that each position's kept vertices are still
    // met in that order.
    table.assign(2 * table.size(), Slot{0, unset});
    const size_t mask = table.size() - 1;
    for (unsigned index = 0; index < kept.size(); ++index)
    {
        const uint32_t hash = PositionHash(mesh.mVertices[index]);
        size_t slot = hash & mask;
        while (table[slot].index != unset)
            slot = (slot + 1) & mask;
        table[slot] = {hash, index};
    }
}

bool VertexJoin::Same(unsigned keptIndex, unsigned v) const
{
    for (const aiVector3D* values : vectors)
        if (!Close(values[keptIndex], values[v]))
            return false;
    for (const aiColor4D* values : colours)
        if (!Close(values[keptIndex], values[v]))
            return false;
    return weights.Empty() || SameWeights(kept[keptIndex], v);
}

bool VertexJoin::SameWeights(unsigned a, unsigned b) const
{
    const unsigned count = weights.Count(a);
    if (weights.Count(b) != count)
        return false;
    const VertexWeight* ofA = weights.Of(a);
    const VertexWeight* ofB = weights.Of(b);
    for (unsigned i = 0; i < count; ++i)
    {
        const VertexWeight& x = ofA[i];
        const VertexWeight& y = ofB[i];
        const float difference = x.weight - y.weight;
        if (x.bone != y.bone || !(difference * difference <= squareTolerance))
            return false;
    }
    return true;
}

void VertexJoin::SetVertexCounts(aiMesh& mesh) const
{
    // The arrays keep their old length, which Assimp's delete[] does not mind.
    mesh.mNumVertices = static_cast<unsigned>(kept.size());
    for (unsigned s = 0; s < mesh.mNumAnimMeshes; ++s)
        mesh.mAnimMeshes[s]->mNumVertices = mesh.mNumVertices;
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
