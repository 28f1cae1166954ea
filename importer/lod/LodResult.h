#pragma once

#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <vector>

// One level of detail of a whole mesh.
struct LodLevel
{
    // Per submesh, the triangle list over the submesh's own vertices, in vertex-cache order.
    std::vector<std::vector<std::uint32_t>> indices;
    size_t triangles = 0;
    // The camera distance from which the level is used (0 for the full level).
    float distance = 0;
    // Largest and 99th-percentile distance between the level's surface and the full one's,
    // relative to the bind pose's bounding-box diagonal, over the bind pose and every pose.
    float maxError = 0;
    float p99Error = 0;
    // Edges with a single triangle, positions of a submesh welded (UV and normal seams are not
    // edges of the surface).
    size_t boundaryEdges = 0;
    // Average cache miss ratio (vertices transformed per triangle) before and after ordering.
    float acmrBefore = 0;
    float acmrAfter = 0;
};

struct LodResult
{
    // The full level first, then the generated ones; empty for a mesh without triangles.
    std::vector<LodLevel> levels;
    // Levels kept short of their ratio or dropped, one sentence each.
    QStringList notes;
    // Average cache miss ratio over every level's triangles, before and after ordering.
    float acmrBefore = 0;
    float acmrAfter = 0;
};
