#pragma once

#include <assimp/mesh.h>

#include <memory>
#include <vector>

// An Assimp mesh's bone weights grouped by vertex with a counting sort, in two linear passes
// over the weights: each vertex's entries in the order of the mesh's bones, then of each bone's
// weights (the order in which Ogre's list keeps a vertex's assignments). Absent bones and
// weights past the mesh's vertices are left out.
template <typename Entry>
class WeightsByVertex
{
public:
    // Groups mesh's weights, each made into an Entry by make(vertex, bone index, weight).
    template <typename Make>
    void Gather(const aiMesh& mesh, Make make)
    {
        start.assign(mesh.mNumVertices + 1u, 0u);
        for (unsigned b = 0; b < mesh.mNumBones && mesh.mBones; ++b)
            if (const aiBone* bone = mesh.mBones[b])
                for (unsigned w = 0; w < bone->mNumWeights; ++w)
                    if (bone->mWeights[w].mVertexId < mesh.mNumVertices)
                        ++start[bone->mWeights[w].mVertexId];
        for (size_t v = 1; v < start.size(); ++v)
            start[v] += start[v - 1];
        // Counted, summed to each vertex's end, then placed backwards so that each vertex's
        // entries end at its start: no second offset array, and no fill (every entry is placed).
        entries.reset(new Entry[start.back()]);
        for (unsigned b = mesh.mNumBones; mesh.mBones && b-- > 0;)
            if (const aiBone* bone = mesh.mBones[b])
                for (unsigned w = bone->mNumWeights; w-- > 0;)
                {
                    const aiVertexWeight& weight = bone->mWeights[w];
                    if (weight.mVertexId < mesh.mNumVertices)
                        entries[--start[weight.mVertexId]] = make(weight.mVertexId, b, weight.mWeight);
                }
    }
    // Lets keep(vertex, entries, count) rewrite each vertex's entries in place and return how
    // many of the first it keeps (at most count); the entries left out are then dropped.
    template <typename Keep>
    void Shorten(Keep keep)
    {
        unsigned to = 0;
        for (size_t v = 0; v + 1 < start.size(); ++v)
        {
            const unsigned from = start[v];
            const unsigned kept = keep(v, entries.get() + from, start[v + 1] - from);
            for (unsigned k = 0; k < kept && to != from; ++k)
                entries[to + k] = entries[from + k];
            start[v] = to;
            to += kept;
        }
        if (!start.empty())
            start.back() = to;
    }
    // Forgets what was gathered: Empty() then.
    void Clear() { start.clear(); }

    // True when nothing was gathered since the last Clear (not: when no vertex has weights).
    bool Empty() const { return start.empty(); }
    // The vertices gathered (the mesh's vertex count).
    size_t Vertices() const { return start.empty() ? 0 : start.size() - 1; }
    // The entries of vertex v and their number.
    Entry* Of(size_t v) { return entries.get() + start[v]; }
    const Entry* Of(size_t v) const { return entries.get() + start[v]; }
    unsigned Count(size_t v) const { return start[v + 1] - start[v]; }
    // Every entry, vertex by vertex.
    const Entry* All() const { return entries.get(); }
    size_t Size() const { return start.empty() ? 0 : start.back(); }

private:
    std::vector<unsigned> start; // per vertex: its first entry (one more at the end: the total)
    std::unique_ptr<Entry[]> entries;
};
