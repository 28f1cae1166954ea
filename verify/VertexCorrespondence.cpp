/*
 * Finds a reference vertex for each converted vertex by position first and bone weights second.
 * The constructor does all the work: it sorts the reference's rest positions into a grid of cells,
 * then for each converted vertex gathers candidates with Nearby and lets Choose pick one, with
 * WeightDistance deciding between those about equally near. The grid's origin, cell size and tie
 * distance must be set before any cell is computed, and the grid must be full before the first
 * lookup. Partners then only hands out the stored result.
 */
#include "verify/VertexCorrespondence.h"

#include <OgreBone.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The grid's cell size: model vertices mostly lie on surfaces, so cells are sized to hold a
// few vertices each when spread over the box's faces (a line's length when it is flat).
float CellSizeFor(const Ogre::AxisAlignedBox& box, size_t count)
{
    const Ogre::Vector3 size = box.getSize();
    const float extent = std::max(size.length(), 1e-6f);
    const float area = 2.0f * (size.x * size.y + size.y * size.z + size.z * size.x);
    // A unit cube with 600 vertices has an area of 6, giving cells of sqrt(6 / 600) = 0.1. A box
    // with no area, such as a line of length 10 with 100 vertices, also gets 10 / 100 = 0.1. count
    // must not be zero.
    const float cell = area > 0.0f ? std::sqrt(area / count) : extent / count;
    // The lower limit keeps the box at no more than about a million cells along an axis, which
    // matches the range CellOf clamps to.
    return std::max(cell, 1e-6f * extent);
}
// Reference vertices looked at for a converted vertex with none near it.
const size_t FarSampleSize = 4096;
} // namespace

VertexCorrespondence::VertexCorrespondence(const ReferenceSkinning& reference_, const OgreSkinning& converted_,
                                           const Ogre::SkeletonPtr& skeleton,
                                           const std::vector<Ogre::Vector3>& atRest) :
    reference(reference_),
    converted(converted_),
    convertedAtRest(atRest),
    cellSize(1.0f),
    tieDistance(0.0f)
{
    const std::vector<Ogre::Vector3>& rest = reference.RestPositions();
    if (rest.empty())
        return;
    // Filled in handle order, so that a converted influence's bone handle indexes this list
    // directly.
    for (unsigned short handle = 0; skeleton && handle < skeleton->getNumBones(); ++handle)
        convertedBoneNames.push_back(skeleton->getBone(handle)->getName());
    Ogre::AxisAlignedBox box;
    for (const Ogre::Vector3& position : rest)
        box.merge(position);
    origin = box.getMinimum();
    cellSize = CellSizeFor(box, rest.size());
    // Scaled by the box's diagonal so that the tolerance suits a model of any unit: a diagonal of
    // 2 gives 0.00002.
    tieDistance = 1e-5f * std::max(box.getSize().length(), 1e-6f);
    for (size_t r = 0; r < rest.size(); ++r)
    {
        long long x, y, z;
        CellOf(rest[r], x, y, z);
        cells[CellKey(x, y, z)].push_back(r);
    }
    partners.reserve(converted.VertexCount());
    // convertedAtRest is indexed like the converted vertices and needs an entry for each of them;
    // partners is filled in that same order.
    for (size_t v = 0; v < converted.VertexCount(); ++v)
        partners.push_back(Choose(v, Nearby(convertedAtRest[v])));
}

void VertexCorrespondence::CellOf(const Ogre::Vector3& position, long long& x, long long& y, long long& z) const
{
    const Ogre::Vector3 cell = (position - origin) / cellSize;
    // Far outside the box (or not finite), a position has no neighbours in the grid.
    const auto clamp = [](float value) {
        // floor, unlike a plain cast, keeps -0.5 and 0.5 in different cells (-1 and 0). Limiting
        // the value first keeps the conversion to an integer in range, and a non-finite value gets
        // 1e6.
        return static_cast<long long>(std::floor(std::isfinite(value) ? std::max(-1e6f, std::min(1e6f, value)) : 1e6f));
    };
    x = clamp(cell.x);
    y = clamp(cell.y);
    z = clamp(cell.z);
}

long long VertexCorrespondence::CellKey(long long x, long long y, long long z) const
{
    // Cells lie within +-2^21 on each axis.
    const long long bias = 1LL << 21;
    return ((x + bias) << 42) | ((y + bias) << 21) | (z + bias);
}

std::vector<size_t> VertexCorrespondence::Nearby(const Ogre::Vector3& position) const
{
    long long x, y, z;
    CellOf(position, x, y, z);
    std::vector<size_t> found;
    // A vertex near the edge of its cell may have its closest partner in the next one, so the
    // neighbours on every axis, 27 cells in all, are searched. That covers whatever lies within
    // one cellSize of position.
    for (long long dx = -1; dx <= 1; ++dx)
        for (long long dy = -1; dy <= 1; ++dy)
            for (long long dz = -1; dz <= 1; ++dz)
            {
                const auto cell = cells.find(CellKey(x + dx, y + dy, z + dz));
                if (cell != cells.end())
                    found.insert(found.end(), cell->second.begin(), cell->second.end());
            }
    return found;
}

size_t VertexCorrespondence::Choose(size_t v, const std::vector<size_t>& candidates) const
{
    const std::vector<Ogre::Vector3>& rest = reference.RestPositions();
    const Ogre::Vector3& position = convertedAtRest[v];
    std::vector<size_t> sample;
    if (candidates.empty())
    {
        // Nothing in the cells around: the conversion moved the vertex away, and any partner
        // near it shows that. The nearest of an even sample keeps a badly broken model quick.
        const size_t step = std::max<size_t>(1, rest.size() / FarSampleSize);
        for (size_t r = 0; r < rest.size(); r += step)
            sample.push_back(r);
    }
    const std::vector<size_t>& pool = candidates.empty() ? sample : candidates;
    // The smallest distance has to be known over the whole pool before ties can be judged, hence
    // two passes.
    float nearest = std::numeric_limits<float>::infinity();
    for (size_t r : pool)
        nearest = std::min(nearest, rest[r].distance(position));
    // Stays the answer when position holds a NaN, since every distance comparison then fails. The
    // pool has a first element because the constructor stops early when there are no reference
    // vertices.
    size_t best = pool.front();
    float bestWeights = std::numeric_limits<float>::infinity();
    for (size_t r : pool)
    {
        if (!(rest[r].distance(position) <= nearest + tieDistance))
            continue;
        const float weights = WeightDistance(v, r);
        // The strict comparison keeps the earliest candidate when weights are equally close.
        if (weights < bestWeights)
        {
            bestWeights = weights;
            best = r;
        }
    }
    return best;
}

float VertexCorrespondence::WeightDistance(size_t v, size_t r) const
{
    const std::vector<OgreSkinning::Influence> mine = converted.Weights(v);
    const std::vector<ReferenceSkinning::Influence> theirs = reference.Weights(r);
    // Several reference bones can share a name, so each entry is used up by one match at most and
    // cannot be counted twice.
    std::vector<bool> matched(theirs.size(), false);
    float distance = 0.0f;
    for (const OgreSkinning::Influence& influence : mine)
    {
        const std::string name = influence.bone < convertedBoneNames.size() ? convertedBoneNames[influence.bone] : std::string();
        float weight = 0.0f;
        for (size_t i = 0; i < theirs.size(); ++i)
            if (!matched[i] && reference.BoneNames()[theirs[i].bone] == name)
            {
                matched[i] = true;
                weight = theirs[i].weight;
                break;
            }
        // A bone the reference vertex lacks leaves weight at 0 and counts in full. For a 0.75, b
        // 0.25 against a 0.5, c 0.5 this loop adds 0.25 and 0.25, and the one below adds 0.5 for
        // c, 1 in total.
        distance += std::fabs(influence.weight - weight);
    }
    for (size_t i = 0; i < theirs.size(); ++i)
        if (!matched[i])
            distance += theirs[i].weight;
    return distance;
}
