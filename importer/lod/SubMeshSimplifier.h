#pragma once

#include "importer/lod/LodInput.h"
#include "importer/lod/PositionWeld.h"

#include <cstdint>
#include <vector>

// Simplifies one submesh's triangles with meshoptimizer over its own vertices (levels keep the
// submesh's vertex buffer).
//
// meshoptimizer 0.18 weighs positions only, so what it cannot weigh is kept in place:
// - its open borders (meshopt_SimplifyLockBorder): the submesh's own holes and the edges it
//   shares with other submeshes, which would otherwise part from their neighbours;
// - UV and normal seams need nothing more: the simplifier sees vertices at one position as
//   wedges of one point and moves a seam only along itself, both sides together;
// - vertices whose bone weights differ from a neighbour's by more than the limit, and
//   positions whose wedges carry different weights (a seam that would tear when posed).
//   0.18 has no per-vertex lock, but it never moves a position of more than two wedges that
//   it cannot classify; so each such position gets one more copy of itself in the position
//   stream, at the end, where no triangle uses it.
class SubMeshSimplifier
{
public:
    SubMeshSimplifier(const LodSubMesh& subMesh, const PositionWeld& weld, float weightLockDifference);

    // Triangles of indices (a list over the submesh's vertices) brought towards targetTriangles,
    // as far as the simplifier's error estimate stays within errorLimit.
    std::vector<std::uint32_t> Simplify(const std::vector<std::uint32_t>& indices, size_t targetTriangles,
                                        float errorLimit) const;

    // Positions kept in place for their bone weights.
    size_t LockedPositions() const { return stream.size() - vertexCount; }

    // Half the sum of the differences of two vertices' normalised weights: 0 for the same
    // weights, 1 when they share no bone.
    static float WeightDifference(const LodBoneWeights& a, const LodBoneWeights& b);

private:
    std::vector<bool> WeightLocks(const LodSubMesh& subMesh, const PositionWeld& weld, float limit) const;

    size_t vertexCount;
    std::vector<LodPoint> stream; // the submesh's positions, then one copy of each locked one
};
