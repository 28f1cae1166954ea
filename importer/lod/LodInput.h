#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// What the level-of-detail generator reads: plain data, so that it needs neither Ogre nor
// Assimp and any converter can hand its meshes over.

using LodPoint = std::array<float, 3>;

// A skinning matrix: three rows of a 3 x 4 affine transform (rotation and scale, then
// translation in the last column), taking a bind-pose position to its posed place.
using LodMatrix = std::array<float, 12>;

// Up to four bones of one vertex; weights of unused slots are zero.
struct LodBoneWeights
{
    std::array<std::uint16_t, 4> bones{};
    std::array<float, 4> weights{};
};

// One submesh: its own vertices and a triangle list over them.
struct LodSubMesh
{
    std::vector<LodPoint> positions;
    std::vector<LodPoint> normals;            // empty, or one per vertex
    std::vector<std::array<float, 2>> uvs;    // empty, or one per vertex
    std::vector<std::uint32_t> indices;       // three per triangle
    std::vector<LodBoneWeights> boneWeights;  // empty (not skinned), or one per vertex
};

struct LodInput
{
    std::vector<LodSubMesh> subMeshes;
    // Sampled poses of the skeleton (the animations' sampled times), each one matrix per bone
    // index used by the bone weights. The bind pose is always measured besides these.
    std::vector<std::vector<LodMatrix>> poses;
};
