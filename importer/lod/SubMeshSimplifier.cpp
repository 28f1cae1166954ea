/*
 * Reduces a submesh's triangles on welded positions and then gives each new corner back one of the
 * original vertices. The constructor prepares what does not depend on the level: the position
 * stream with its locking copies, the vertices filed by position and the centre of each vertex's
 * triangles. Simplify turns vertex indices into position numbers, runs meshoptimizer and maps the
 * result back through VertexFor. It changes no member, so calls do not depend on each other. The
 * weld is held by reference and must outlive the simplifier.
 */
#include "importer/lod/SubMeshSimplifier.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>

namespace
{
// Wedges of one position whose weights differ by more than this are taken as different.
const float sameWeights = 1e-4f;

float Dot(const LodPoint& a, const LodPoint& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
LodPoint Minus(const LodPoint& a, const LodPoint& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
LodPoint Cross(const LodPoint& a, const LodPoint& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A vertex's weights by bone: each bone once, in increasing order, normalised to sum to 1.
struct Normalised
{
    std::array<std::uint16_t, 4> bones{};
    std::array<float, 4> weights{};
    // Only the first count entries of both arrays hold anything.
    int count = 0;
};

// An insertion sort that merges repeated bones. Bones 7, 2, 7, 0 with weights 0.2, 0.4, 0.2, 0
// become bones 2 and 7 at 0.5 each.
Normalised Normalise(const LodBoneWeights& weights)
{
    Normalised n;
    float total = 0;
    for (size_t k = 0; k < weights.weights.size(); ++k)
    {
        // Written as a negation so that NaN is skipped along with zero and negative weights. The
        // total is therefore above zero whenever a bone was kept, and with none kept the division
        // below does not run.
        if (!(weights.weights[k] > 0))
            continue;
        total += weights.weights[k];
        int at = 0;
        while (at < n.count && n.bones[at] < weights.bones[k])
            ++at;
        if (at < n.count && n.bones[at] == weights.bones[k])
        {
            n.weights[at] += weights.weights[k];
            continue;
        }
        for (int j = n.count; j > at; --j)
        {
            n.bones[j] = n.bones[j - 1];
            n.weights[j] = n.weights[j - 1];
        }
        n.bones[at] = weights.bones[k];
        n.weights[at] = weights.weights[k];
        ++n.count;
    }
    for (int k = 0; k < n.count; ++k)
        n.weights[k] /= total;
    return n;
}

// Calls visit(weight in a, weight in b) for each bone of either, in one walk of both lists.
template <typename Visit>
void ForEachBone(const Normalised& a, const Normalised& b, Visit visit)
{
    int i = 0, j = 0;
    while (i < a.count || j < b.count)
    {
        // Each list's end is tested before its next bone is read, so a finished list is not read
        // past its count.
        if (j == b.count || (i < a.count && a.bones[i] < b.bones[j]))
            visit(a.weights[i++], 0.0f);
        else if (i == a.count || b.bones[j] < a.bones[i])
            visit(0.0f, b.weights[j++]);
        else
            visit(a.weights[i++], b.weights[j++]);
    }
}

// A vertex wholly on bone 1 against one with 0.75 on bone 1 and 0.25 on bone 2 gives (0.25 + 0.25)
// / 2 = 0.25.
float Difference(const Normalised& a, const Normalised& b)
{
    // Two vertices without weights count as equal, while one without against one with weights
    // counts as wholly different.
    if (a.count == 0 || b.count == 0)
        return a.count == b.count ? 0.0f : 1.0f;
    float sum = 0;
    ForEachBone(a, b, [&sum](float wa, float wb) { sum += std::fabs(wa - wb); });
    return sum / 2;
}

} // namespace

SubMeshSimplifier::SubMeshSimplifier(const LodSubMesh& subMesh, const PositionWeld& weld_)
    : weld(weld_), normals(subMesh.normals)
{
    for (std::uint32_t p = 0; p < weld.Positions(); ++p)
        stream.push_back(subMesh.positions[weld.First(p)]);
    FileVerticesByPosition(subMesh.positions.size());
    MeasureTriangleCentres(subMesh);
    const std::vector<bool> locked = Locks(subMesh);
    // The copies go behind all the distinct positions, so a position's number stays its index in
    // the stream and copy c sits at Positions() + c, where Simplify looks for it.
    for (std::uint32_t p = 0; p < weld.Positions(); ++p)
        if (locked[p])
        {
            stream.push_back(stream[p]);
            copied.push_back(p);
        }
}

// Positions 0, 1, 0 for three vertices give vertexStart 0, 2, 3 and vertices 0, 2, 1. Going down
// through the vertices leaves each position's list in ascending order, so its first entry is
// weld.First(p).
void SubMeshSimplifier::FileVerticesByPosition(size_t vertexCount)
{
    // Counted, summed, placed backwards.
    vertexStart.assign(weld.Positions() + 1, 0);
    for (std::uint32_t v = 0; v < vertexCount; ++v)
        ++vertexStart[weld.Compact(v)];
    for (size_t p = 1; p < vertexStart.size(); ++p)
        vertexStart[p] += vertexStart[p - 1];
    vertices.resize(vertexCount);
    for (auto v = std::uint32_t(vertexCount); v-- > 0;)
        vertices[--vertexStart[weld.Compact(v)]] = v;
}

// Centres are averaged per vertex, not per position: the vertices on the two sides of a seam have
// different triangles, and their centres tell VertexFor which side each belongs to.
void SubMeshSimplifier::MeasureTriangleCentres(const LodSubMesh& subMesh)
{
    // A vertex without triangles keeps its own position.
    triangleCentre = subMesh.positions;
    std::vector<LodPoint> sum(subMesh.positions.size(), LodPoint{});
    std::vector<unsigned> count(subMesh.positions.size(), 0);
    const auto& indices = subMesh.indices;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        const LodPoint &a = subMesh.positions[indices[t]], &b = subMesh.positions[indices[t + 1]],
                       &c = subMesh.positions[indices[t + 2]];
        for (size_t k = 0; k < 3; ++k)
        {
            for (int axis = 0; axis < 3; ++axis)
                sum[indices[t + k]][axis] += (a[axis] + b[axis] + c[axis]) / 3;
            ++count[indices[t + k]];
        }
    }
    for (size_t v = 0; v < sum.size(); ++v)
        if (count[v] > 0)
            for (int axis = 0; axis < 3; ++axis)
                triangleCentre[v][axis] = sum[v][axis] / count[v];
}

std::vector<bool> SubMeshSimplifier::Locks(const LodSubMesh& subMesh) const
{
    std::vector<bool> locked(weld.Positions(), false);
    const bool skinned = subMesh.boneWeights.size() == subMesh.positions.size();
    std::vector<Normalised> weights;
    if (skinned)
        for (const auto& vertex : subMesh.boneWeights)
            weights.push_back(Normalise(vertex));
    for (std::uint32_t v = 0; v < subMesh.positions.size(); ++v)
    {
        // Comparing with the position's first vertex is enough to find a UV seam, since if all
        // equal the first they equal each other.
        const std::uint32_t p = weld.Compact(v), first = weld.First(p);
        if (first == v)
            continue;
        if (!subMesh.uvs.empty() && subMesh.uvs[v] != subMesh.uvs[first])
            locked[p] = true;
        if (skinned && Difference(weights[v], weights[first]) > sameWeights)
            locked[p] = true;
    }
    return locked;
}

std::vector<std::uint32_t> SubMeshSimplifier::Simplify(const std::vector<std::uint32_t>& indices,
                                                       size_t targetTriangles, float errorLimit,
                                                       const std::vector<LodPoint>* shape) const
{
    // Returning here also keeps positions.front() below from being called on an empty stream.
    if (indices.empty())
        return {};
    std::vector<LodPoint> posed;
    if (shape)
    {
        posed = stream;
        for (std::uint32_t p = 0; p < weld.Positions(); ++p)
            posed[p] = (*shape)[weld.First(p)];
        // The copies must follow their originals into the pose. meshoptimizer recognises shared
        // positions by equal coordinates, so a copy left behind would no longer hold its position
        // in place.
        for (size_t c = 0; c < copied.size(); ++c)
            posed[weld.Positions() + c] = posed[copied[c]];
    }
    const std::vector<LodPoint>& positions = shape ? posed : stream;
    std::vector<std::uint32_t> welded(indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        welded[i] = weld.Compact(indices[i]);
    // meshoptimizer needs room for the full index count here, whatever the target. The result can
    // stay above 3 * targetTriangles when the error limit or the kept positions stop it early.
    std::vector<std::uint32_t> simplified(indices.size());
    const size_t count =
        meshopt_simplify(simplified.data(), welded.data(), welded.size(), positions.front().data(), positions.size(),
                         sizeof(LodPoint), 3 * targetTriangles, errorLimit, meshopt_SimplifyLockBorder, nullptr);
    simplified.resize(count);
    for (size_t t = 0; t + 2 < count; t += 3)
    {
        // Centre and normal are taken from the unposed stream even when shape is given, because
        // the stored normals and triangle centres that VertexFor compares them with are unposed
        // too.
        const LodPoint &a = stream[simplified[t]], &b = stream[simplified[t + 1]], &c = stream[simplified[t + 2]];
        const LodPoint centre{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
        const LodPoint normal = Cross(Minus(b, a), Minus(c, a));
        for (size_t k = 0; k < 3; ++k)
            simplified[t + k] = VertexFor(simplified[t + k], centre, normal);
    }
    return simplified;
}

std::uint32_t SubMeshSimplifier::VertexFor(std::uint32_t p, const LodPoint& centre, const LodPoint& normal) const
{
    const std::uint32_t first = vertexStart[p], last = vertexStart[p + 1];
    std::uint32_t best = vertices[first];
    if (last - first == 1)
        return best;
    // The normal comes unnormalised from the cross product, so the facing is divided by its
    // length. For a triangle without area, or a submesh without normals, every facing is 0 and the
    // distance alone decides.
    const float length = std::sqrt(Dot(normal, normal));
    float bestFacing = -INFINITY, nearest = INFINITY;
    for (std::uint32_t e = first; e < last; ++e)
    {
        const std::uint32_t v = vertices[e];
        // Normals within about a degree of each other count as the same.
        const float facing = normals.empty() || !(length > 0) ? 0 : std::round(Dot(normals[v], normal) / length * 64);
        const LodPoint away = Minus(triangleCentre[v], centre);
        const float distance = Dot(away, away);
        // With unit normals, one within about 7 degrees of the triangle's normal rounds to 64 and
        // one 30 degrees off to 55. Facing wins outright and distance only settles ties; if that
        // ties too, the lower vertex stays.
        if (facing > bestFacing || (facing == bestFacing && distance < nearest))
        {
            bestFacing = facing;
            nearest = distance;
            best = v;
        }
    }
    return best;
}

// Both sides are normalised first, so weights that differ only by a common factor give no
// difference beyond rounding.
float SubMeshSimplifier::WeightDifference(const LodBoneWeights& a, const LodBoneWeights& b)
{
    return Difference(Normalise(a), Normalise(b));
}
