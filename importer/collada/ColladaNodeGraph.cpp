/*
 * Records node elements in a flat list whose indices serve as handles, then judges how large their
 * expansion would become without expanding anything. AddNode and AddInstance must have seen the
 * whole document before Check runs, because instance targets stay text until Edges matches them to
 * nodes. Check then walks that graph from the roots, working out each node's totals once from
 * those of its children.
 */
#include "importer/collada/ColladaNodeGraph.h"

#include <algorithm>
#include <utility>

int ColladaNodeGraph::AddNode(const QString& id, const QString& name, int parent, bool sceneRoot, size_t tagEnd)
{
    // Taken before the push, so it is the new node's position; a parent must already have been
    // added.
    const int index = static_cast<int>(nodes.size());
    nodes.push_back({id, name, tagEnd, {}, {}});
    if (parent >= 0)
        nodes[parent].nested.push_back(index);
    if (sceneRoot)
        roots.push_back(index);
    return index;
}

void ColladaNodeGraph::AddInstance(int node, const QString& url)
{
    // Assimp resolves only references within the document.
    if (url.startsWith('#') && url.size() > 1)
        nodes[node].instanced.push_back(url.mid(1));
}

QString ColladaNodeGraph::Label(int node) const
{
    return nodes[node].id.isEmpty() ? nodes[node].name : nodes[node].id;
}

std::vector<std::vector<int>> ColladaNodeGraph::Edges() const
{
    QHash<QString, std::vector<int>> named;
    for (int n = 0; n < static_cast<int>(nodes.size()); ++n)
    {
        if (!nodes[n].id.isEmpty())
            named[nodes[n].id].push_back(n);
        // A node whose name equals its id is listed once, or each instance of it would count
        // twice.
        if (!nodes[n].name.isEmpty() && nodes[n].name != nodes[n].id)
            named[nodes[n].name].push_back(n);
    }
    std::vector<std::vector<int>> edges(nodes.size());
    for (size_t n = 0; n < nodes.size(); ++n)
    {
        edges[n] = nodes[n].nested;
        for (const QString& target : nodes[n].instanced)
        {
            // A target that matches no node yields an empty list and so adds no edge.
            const std::vector<int> found = named.value(target);
            edges[n].insert(edges[n].end(), found.begin(), found.end());
        }
    }
    return edges;
}

ColladaNodeGraph::Finding ColladaNodeGraph::Check(int maxDepth) const
{
    const std::vector<std::vector<int>> edges = Edges();
    enum State : char
    {
        Unseen,
        Open,
        Done
    };
    std::vector<State> state(nodes.size(), Unseen);
    std::vector<long long> size(nodes.size(), 1); // nodes of its expanded subtree, saturated
    std::vector<int> depth(nodes.size(), 1);      // levels of its expanded subtree
    long long total = 0;
    for (const int root : roots)
    {
        // Depth first without recursion: a chain of instances may be long.
        std::vector<std::pair<int, size_t>> stack;
        if (state[root] == Unseen)
        {
            state[root] = Open;
            stack.push_back({root, 0});
        }
        while (!stack.empty())
        {
            auto& [node, edge] = stack.back();
            if (edge < edges[node].size())
            {
                const int next = edges[node][edge++];
                // Open nodes are those on the current path, so meeting one closes a loop; a Done
                // node is merely shared.
                if (state[next] == Open)
                    return {Cycle, next};
                if (state[next] == Unseen)
                {
                    state[next] = Open;
                    // This may reallocate the stack and leave node and edge dangling, so the loop
                    // continues at once and binds them again.
                    stack.push_back({next, 0});
                }
                continue;
            }
            for (const int next : edges[node])
            {
                // Shared children count once per edge: if each level instances the next twice,
                // sizes run 1, 3, 7 and reach 131071 at 17 levels, held at 100001. The cap keeps
                // the doubling from overflowing.
                size[node] = std::min(size[node] + size[next], MaxNodes + 1);
                depth[node] = std::max(depth[node], depth[next] + 1);
            }
            state[node] = Done;
            stack.pop_back();
        }
        // A root already reached from an earlier one is not walked again, but its size still
        // counts.
        total = std::min(total + size[root], MaxNodes + 1);
        if (total > MaxNodes)
            return {TooMany, root};
        if (depth[root] > maxDepth)
            return {TooDeep, root};
    }
    return {};
}
