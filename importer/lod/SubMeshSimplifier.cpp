#include "importer/lod/SubMeshSimplifier.h"

#include <meshoptimizer.h>

#include <cmath>

namespace
{
// Wedges of one position whose weights differ by more than this are taken as different.
const float sameWeights = 1e-4f;

// The weight of bone in weights (a bone may fill more than one slot).
float WeightOf(const LodBoneWeights& weights, std::uint16_t bone)
{
    float sum = 0;
    for (size_t k = 0; k < weights.weights.size(); ++k)
        if (weights.bones[k] == bone && weights.weights[k] > 0)
            sum += weights.weights[k];
    return sum;
}

float Total(const LodBoneWeights& weights)
{
    float sum = 0;
    for (float weight : weights.weights)
        sum += weight > 0 ? weight : 0;
    return sum;
}

// Whether slot k holds the first positive weight of its bone.
bool FirstOfBone(const LodBoneWeights& weights, size_t k)
{
    if (!(weights.weights[k] > 0))
        return false;
    for (size_t j = 0; j < k; ++j)
        if (weights.bones[j] == weights.bones[k] && weights.weights[j] > 0)
            return false;
    return true;
}
} // namespace

SubMeshSimplifier::SubMeshSimplifier(const LodSubMesh& subMesh, const PositionWeld& weld, float weightLockDifference)
    : vertexCount(subMesh.positions.size()), stream(subMesh.positions)
{
    if (subMesh.boneWeights.size() != vertexCount)
        return;
    const std::vector<bool> locked = WeightLocks(subMesh, weld, weightLockDifference);
    for (std::uint32_t v = 0; v < vertexCount; ++v)
        if (locked[v])
            stream.push_back(subMesh.positions[v]);
}

std::vector<bool> SubMeshSimplifier::WeightLocks(const LodSubMesh& subMesh, const PositionWeld& weld,
                                                 float limit) const
{
    // Marked on each position's id; the weights compared are each vertex's own.
    std::vector<bool> locked(vertexCount, false);
    for (std::uint32_t v = 0; v < vertexCount; ++v)
    {
        const std::uint32_t id = weld.Id(v);
        if (id != v && WeightDifference(subMesh.boneWeights[v], subMesh.boneWeights[id]) > sameWeights)
            locked[id] = true;
    }
    const auto& indices = subMesh.indices;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        for (size_t k = 0; k < 3; ++k)
        {
            const std::uint32_t a = indices[t + k], b = indices[t + (k + 1) % 3];
            if (WeightDifference(subMesh.boneWeights[a], subMesh.boneWeights[b]) > limit)
                locked[weld.Id(a)] = locked[weld.Id(b)] = true;
        }
    return locked;
}

std::vector<std::uint32_t> SubMeshSimplifier::Simplify(const std::vector<std::uint32_t>& indices,
                                                       size_t targetTriangles, float errorLimit) const
{
    std::vector<std::uint32_t> simplified(indices.size());
    const size_t count =
        meshopt_simplify(simplified.data(), indices.data(), indices.size(), stream.front().data(), stream.size(),
                         sizeof(LodPoint), 3 * targetTriangles, errorLimit, meshopt_SimplifyLockBorder, nullptr);
    simplified.resize(count);
    return simplified;
}

float SubMeshSimplifier::WeightDifference(const LodBoneWeights& a, const LodBoneWeights& b)
{
    const float totalA = Total(a), totalB = Total(b);
    if (totalA == 0 || totalB == 0)
        return totalA == totalB ? 0.0f : 1.0f;
    float sum = 0;
    for (size_t k = 0; k < a.weights.size(); ++k)
        if (FirstOfBone(a, k))
            sum += std::fabs(WeightOf(a, a.bones[k]) / totalA - WeightOf(b, a.bones[k]) / totalB);
    for (size_t k = 0; k < b.weights.size(); ++k)
        if (FirstOfBone(b, k) && WeightOf(a, b.bones[k]) == 0)
            sum += WeightOf(b, b.bones[k]) / totalB;
    return sum / 2;
}
