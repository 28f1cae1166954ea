#pragma once

#include "importer/lod/LodInput.h"

#include <cstddef>

#include <cstdint>
#include <vector>

namespace Ogre
{
class IndexData;
class Mesh;
class Skeleton;
}

// Reads what the level-of-detail generator needs from an Ogre mesh: each submesh's positions,
// normals, first UV set, triangle list and up to four bone weights a vertex, and, with a
// skeleton, some of its sampled poses (FourWeightLimit's sample times).
class OgreLodInput
{
public:
    // At most mostPoses of the skeleton's sampled poses, spread evenly over them, the binding
    // pose left out (the generator measures it anyway); no poses without a skeleton.
    static LodInput Read(const Ogre::Mesh& mesh, Ogre::Skeleton* skeleton, size_t mostPoses);
    // The indices of an index list, whatever their width; empty without a buffer.
    static std::vector<std::uint32_t> Indices(const Ogre::IndexData& data);
};
