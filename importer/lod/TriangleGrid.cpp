#include "importer/lod/TriangleGrid.h"

#include <algorithm>
#include <cmath>

namespace
{
// Cells per triangle aimed at.
const double cellsPerTriangle = 2;

float Dot(const LodPoint& a, const LodPoint& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
LodPoint Minus(const LodPoint& a, const LodPoint& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
LodPoint Along(const LodPoint& from, const LodPoint& direction, float t)
{
    return {from[0] + t * direction[0], from[1] + t * direction[1], from[2] + t * direction[2]};
}

// The closest point of triangle to point, by the region of the triangle's plane it falls in
// (vertex, edge or face; Ericson, Real-Time Collision Detection, 5.1.5).
LodPoint ClosestOnTriangle(const LodPoint& p, const LodTriangle& triangle)
{
    const LodPoint& a = triangle[0];
    const LodPoint ab = Minus(triangle[1], a), ac = Minus(triangle[2], a), ap = Minus(p, a);
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const LodPoint bp = Minus(p, triangle[1]);
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return triangle[1];
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return Along(a, ab, d1 / (d1 - d3));
    const LodPoint cp = Minus(p, triangle[2]);
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return triangle[2];
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return Along(a, ac, d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return Along(triangle[1], Minus(triangle[2], triangle[1]), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float sum = va + vb + vc;
    if (!(sum > 0)) // a degenerate triangle: its nearest corner will do
        return Dot(ap, ap) <= Dot(bp, bp) ? (Dot(ap, ap) <= Dot(cp, cp) ? a : triangle[2])
                                          : (Dot(bp, bp) <= Dot(cp, cp) ? triangle[1] : triangle[2]);
    return Along(Along(a, ab, vb / sum), ac, vc / sum);
}

float SquaredDistance(const LodPoint& point, const LodTriangle& triangle)
{
    const LodPoint d = Minus(point, ClosestOnTriangle(point, triangle));
    return Dot(d, d);
}
} // namespace

TriangleGrid::TriangleGrid(const std::vector<LodTriangle>& triangles_) : triangles(triangles_)
{
    if (triangles.empty())
        return;
    LodPoint high = triangles[0][0];
    low = high;
    for (const auto& triangle : triangles)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            const auto range = std::minmax({triangle[0][axis], triangle[1][axis], triangle[2][axis]});
            low[axis] = std::min(low[axis], range.first);
            high[axis] = std::max(high[axis], range.second);
        }
    }
    // About cellsPerTriangle cells a triangle over the bounds (each extent taken as at least a
    // thousandth of the diagonal, so that a flat mesh gets square cells).
    const float diagonal = std::sqrt(Dot(Minus(high, low), Minus(high, low)));
    double volume = 1;
    for (int axis = 0; axis < 3; ++axis)
        volume *= std::max(high[axis] - low[axis], diagonal / 1000);
    cellSize = std::max({float(std::cbrt(volume / (cellsPerTriangle * triangles.size()))), diagonal / 4096, 1e-30f});
    for (;;)
    {
        size_t total = 1;
        for (int axis = 0; axis < 3; ++axis)
        {
            cells[axis] = std::max(1, int(std::ceil((high[axis] - low[axis]) / cellSize)));
            total *= cells[axis];
        }
        if (total <= 4 * cellsPerTriangle * triangles.size())
            break;
        cellSize *= 1.25f;
    }
    // Counted, summed, then filled backwards (each cell's entries end at its start).
    cellStart.assign(size_t(cells[0]) * cells[1] * cells[2] + 1, 0);
    auto forEachCell = [this](const LodTriangle& triangle, auto visit) {
        LodPoint lowCorner = triangle[0], highCorner = triangle[0];
        for (int axis = 0; axis < 3; ++axis)
            for (int k = 1; k < 3; ++k)
            {
                lowCorner[axis] = std::min(lowCorner[axis], triangle[k][axis]);
                highCorner[axis] = std::max(highCorner[axis], triangle[k][axis]);
            }
        const auto from = CellOf(lowCorner), to = CellOf(highCorner);
        for (int z = from[2]; z <= to[2]; ++z)
            for (int y = from[1]; y <= to[1]; ++y)
                for (int x = from[0]; x <= to[0]; ++x)
                    visit(CellIndex(x, y, z));
    };
    for (const auto& triangle : triangles)
        forEachCell(triangle, [this](size_t cell) { ++cellStart[cell]; });
    for (size_t c = 1; c < cellStart.size(); ++c)
        cellStart[c] += cellStart[c - 1];
    entries.resize(cellStart.back());
    for (auto t = std::uint32_t(triangles.size()); t-- > 0;)
        forEachCell(triangles[t], [this, t](size_t cell) { entries[--cellStart[cell]] = t; });
}

std::array<int, 3> TriangleGrid::CellOf(const LodPoint& point) const
{
    std::array<int, 3> cell;
    for (int axis = 0; axis < 3; ++axis)
        cell[axis] = std::clamp(int(std::floor((point[axis] - low[axis]) / cellSize)), 0, cells[axis] - 1);
    return cell;
}

float TriangleGrid::SearchRing(const LodPoint& point, const std::array<int, 3>& centre, int ring, float best) const
{
    std::array<int, 3> from, to;
    for (int axis = 0; axis < 3; ++axis)
    {
        from[axis] = std::max(0, centre[axis] - ring);
        to[axis] = std::min(cells[axis] - 1, centre[axis] + ring);
    }
    auto searchCell = [&](int x, int y, int z) {
        const size_t cell = CellIndex(x, y, z);
        for (std::uint32_t e = cellStart[cell]; e < cellStart[cell + 1]; ++e)
            best = std::min(best, SquaredDistance(point, triangles[entries[e]]));
    };
    for (int z = from[2]; z <= to[2]; ++z)
        for (int y = from[1]; y <= to[1]; ++y)
        {
            if (std::abs(z - centre[2]) == ring || std::abs(y - centre[1]) == ring)
            {
                for (int x = from[0]; x <= to[0]; ++x)
                    searchCell(x, y, z);
                continue;
            }
            // Within the shell's faces in y and z, only its two ends in x belong to the ring.
            if (centre[0] - ring >= 0)
                searchCell(centre[0] - ring, y, z);
            if (ring > 0 && centre[0] + ring < cells[0])
                searchCell(centre[0] + ring, y, z);
        }
    return best;
}

float TriangleGrid::Distance(const LodPoint& point) const
{
    if (triangles.empty())
        return 0;
    // After the rings up to r, everything unsearched lies beyond the faces of the searched block
    // of cells that have cells behind them. Its distance from point is at least that from
    // point's projection onto the grid's bounds (nearer to everything in the grid), which lies
    // in the centre cell.
    const auto centre = CellOf(point);
    LodPoint inside;
    for (int axis = 0; axis < 3; ++axis)
        inside[axis] = std::clamp(point[axis], low[axis], low[axis] + cells[axis] * cellSize);
    const int lastRing = std::max({cells[0], cells[1], cells[2]});
    float best = INFINITY;
    for (int ring = 0; ring <= lastRing; ++ring)
    {
        best = SearchRing(point, centre, ring, best);
        float reach = INFINITY;
        for (int axis = 0; axis < 3; ++axis)
        {
            if (centre[axis] - ring > 0)
                reach = std::min(reach, inside[axis] - (low[axis] + (centre[axis] - ring) * cellSize));
            if (centre[axis] + ring < cells[axis] - 1)
                reach = std::min(reach, low[axis] + (centre[axis] + ring + 1) * cellSize - inside[axis]);
        }
        if (best <= reach * reach)
            break;
    }
    return std::sqrt(best);
}
