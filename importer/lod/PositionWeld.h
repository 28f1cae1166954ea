#pragma once

#include "importer/lod/LodInput.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A submesh's vertices grouped by position: vertices split only for their UVs or normals
// (seams) share one id, so edges over ids are edges of the surface.
class PositionWeld
{
public:
    explicit PositionWeld(const std::vector<LodPoint>& positions);

    // The id of vertex v: the first vertex at its position.
    std::uint32_t Id(std::uint32_t v) const { return first[compact[v]]; }
    // The number of v's position among the distinct positions, in order of first appearance.
    std::uint32_t Compact(std::uint32_t v) const { return compact[v]; }
    size_t Positions() const { return first.size(); }
    // The first vertex at distinct position p.
    std::uint32_t First(std::uint32_t p) const { return first[p]; }

    // Edges of the welded triangle list that only one triangle has (degenerate triangles,
    // welded, are left out).
    size_t BoundaryEdges(const std::vector<std::uint32_t>& indices) const;

private:
    std::vector<std::uint32_t> compact; // per vertex
    std::vector<std::uint32_t> first;   // per distinct position
};
