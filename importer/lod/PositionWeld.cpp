#include "importer/lod/PositionWeld.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <utility>

PositionWeld::PositionWeld(const std::vector<LodPoint>& positions) : ids(positions.size())
{
    if (positions.empty())
        return;
    // The remap numbers positions in order of first appearance; the first vertex of each
    // number is its id.
    std::vector<std::uint32_t> remap(positions.size());
    const size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, positions.size(), positions.data(),
                                                      positions.size(), sizeof(LodPoint));
    std::vector<std::uint32_t> first(unique, ~0u);
    for (std::uint32_t v = 0; v < positions.size(); ++v)
    {
        if (first[remap[v]] == ~0u)
            first[remap[v]] = v;
        ids[v] = first[remap[v]];
    }
}

size_t PositionWeld::BoundaryEdges(const std::vector<std::uint32_t>& indices) const
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    edges.reserve(indices.size());
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        const std::uint32_t a = ids[indices[t]], b = ids[indices[t + 1]], c = ids[indices[t + 2]];
        if (a == b || b == c || c == a)
            continue;
        for (auto edge : {std::make_pair(a, b), std::make_pair(b, c), std::make_pair(c, a)})
            edges.push_back(std::minmax(edge.first, edge.second));
    }
    std::sort(edges.begin(), edges.end());
    size_t single = 0;
    for (size_t i = 0; i < edges.size();)
    {
        size_t j = i + 1;
        while (j < edges.size() && edges[j] == edges[i])
            ++j;
        single += j - i == 1;
        i = j;
    }
    return single;
}
