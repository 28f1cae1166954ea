#pragma once

#include "verify/OgreSkinning.h"
#include "verify/ReferenceSkinning.h"

#include <string>
#include <unordered_map>
#include <vector>

// Pairs each converted vertex with the reference vertex it stands for, in the pose the file is
// saved in (the reference at rest, the converted bones at their nodes' transforms): the nearest one, and among reference vertices that lie as near (corners of several faces
// at one point), the one whose weights by bone name are closest to the vertex's. Survives
// any joining, splitting or reordering of vertices by the conversion.
class VertexCorrespondence
{
public:
    // skeleton names the converted bone handles; it may be null when nothing has weights.
    // convertedAtRest: the converted vertices in the pose of the reference's rest positions.
    VertexCorrespondence(const ReferenceSkinning& reference, const OgreSkinning& converted,
                         const Ogre::SkeletonPtr& skeleton, const std::vector<Ogre::Vector3>& convertedAtRest);

    // The reference vertex of each converted vertex; empty when the reference has no vertices.
    const std::vector<size_t>& Partners() const { return partners; }

private:
    // The reference vertices near position: those of the grid cells around it.
    std::vector<size_t> Nearby(const Ogre::Vector3& position) const;
    // The partner of converted vertex v among candidates (all reference vertices when empty).
    size_t Choose(size_t v, const std::vector<size_t>& candidates) const;
    // How far the weights of converted vertex v are from those of reference vertex r (sum of
    // the differences per bone name).
    float WeightDistance(size_t v, size_t r) const;
    // The key of the grid cell at (x, y, z) in the map of cells.
    long long CellKey(long long x, long long y, long long z) const;
    // The grid cell a position lies in (a far or non-finite position lands at the grid's edge).
    void CellOf(const Ogre::Vector3& position, long long& x, long long& y, long long& z) const;

    const ReferenceSkinning& reference;
    const OgreSkinning& converted;
    std::vector<Ogre::Vector3> convertedAtRest;
    std::vector<std::string> convertedBoneNames; // by handle
    Ogre::Vector3 origin; // corner of the grid: the reference's smallest coordinates
    float cellSize;
    float tieDistance; // reference vertices this much farther than the nearest still count as near
    std::unordered_map<long long, std::vector<size_t>> cells;
    std::vector<size_t> partners;
};
