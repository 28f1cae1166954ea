#pragma once

#include "importer/lod/LodInput.h"

#include <array>
#include <cstdint>
#include <vector>

using LodTriangle = std::array<LodPoint, 3>;

// Triangles filed in a uniform grid over their bounds, for the distance from a point to the
// nearest of them.
class TriangleGrid
{
public:
    explicit TriangleGrid(const std::vector<LodTriangle>& triangles);

    // The distance from point (anywhere, also outside the grid) to the nearest triangle; 0 when
    // there is none.
    float Distance(const LodPoint& point) const;

private:
    std::array<int, 3> CellOf(const LodPoint& point) const;
    size_t CellIndex(int x, int y, int z) const { return (size_t(z) * cells[1] + y) * cells[0] + x; }
    // The squared distance to the nearest triangle in the cells at Chebyshev distance ring from
    // centre, no larger than best.
    float SearchRing(const LodPoint& point, const std::array<int, 3>& centre, int ring, float best) const;

    const std::vector<LodTriangle>& triangles;
    LodPoint low{};
    float cellSize = 1;
    std::array<int, 3> cells{1, 1, 1};
    std::vector<std::uint32_t> cellStart; // per cell its first entry, one more at the end
    std::vector<std::uint32_t> entries;   // triangle numbers, cell by cell
};
