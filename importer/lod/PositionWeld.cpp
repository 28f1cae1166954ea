/*
 * Groups vertices at bitwise equal positions and counts the open edges of a triangle list over
 * those groups. The constructor fills two tables, vertex to group and group to first vertex.
 * BoundaryEdges only reads them, so one weld serves several index lists over the same vertices.
 */
#include "importer/lod/PositionWeld.h"

#include <meshoptimizer.h>

#include <algorithm>

PositionWeld::PositionWeld(const std::vector<LodPoint>& positions) : compact(positions.size())
{
    if (positions.empty())
        return;
    // The remap numbers positions in order of first appearance.
    const size_t unique = meshopt_generateVertexRemap(compact.data(), nullptr, positions.size(), positions.data(),
                                                      positions.size(), sizeof(LodPoint));
    first.assign(unique, ~0u);
    // Vertices are visited in ascending order, so an entry still at ~0u takes the lowest vertex of
    // its position.
    for (std::uint32_t v = 0; v < positions.size(); ++v)
        if (first[compact[v]] == ~0u)
            first[compact[v]] = v;
}

// For triangles 0 1 2 and 0 2 3, vertex 0 files the ends 1, 2, 2, 3, vertex 1 files 2 and vertex 2
// files 3. The repeated 2 is the shared edge, which leaves four. An edge met three or more times
// is not counted either.
size_t PositionWeld::BoundaryEdges(const std::vector<std::uint32_t>& indices) const
{
    // Each edge filed under its smaller end (counted, summed, placed backwards), then each end's
    // few larger ends sorted and the ones met once counted.
    std::vector<std::uint32_t> start(first.size() + 1, 0);
    auto forEachEdge = [this, &indices](auto visit) {
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
        {
            const std::uint32_t a = compact[indices[t]], b = compact[indices[t + 1]], c = compact[indices[t + 2]];
            if (a == b || b == c || c == a)
                continue;
            visit(std::min(a, b), std::max(a, b));
            visit(std::min(b, c), std::max(b, c));
            visit(std::min(c, a), std::max(c, a));
        }
    };
    forEachEdge([&start](std::uint32_t low, std::uint32_t) { ++start[low]; });
    for (size_t v = 1; v < start.size(); ++v)
        start[v] += start[v - 1];
    std::vector<std::uint32_t> ends(start.back());
    // Each placement moves start[low] back by one, so afterwards it marks where low's ends begin
    // and start[low + 1] where they stop.
    forEachEdge([&](std::uint32_t low, std::uint32_t high) { ends[--start[low]] = high; });
    size_t single = 0;
    for (size_t v = 0; v + 1 < start.size(); ++v)
    {
        const auto first = ends.begin() + start[v], last = ends.begin() + start[v + 1];
        std::sort(first, last);
        for (auto at = first; at != last;)
        {
            const auto next = std::find_if(at, last, [at](std::uint32_t end) { return end != *at; });
            single += next - at == 1;
            at = next;
        }
    }
    return single;
}
