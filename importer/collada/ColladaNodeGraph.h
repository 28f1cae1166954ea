#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <vector>

// The node tree of a COLLADA document with its instance_node links, as Assimp 5.2.5 expands
// it: its loader recurses into every nested and every instanced node without noticing that
// a node instances itself (the stack overflows) or how many copies instancing makes.
class ColladaNodeGraph
{
public:
    // What expanding the scene's nodes would do.
    enum Outcome
    {
        Fine,
        Cycle,   // a node contains an instance of itself
        TooMany, // more than MaxNodes nodes
        TooDeep  // nodes nested deeper than the depth given to Check
    };
    // The result of Check, with the node where it shows (-1 for Fine).
    struct Finding
    {
        Outcome outcome = Fine;
        int node = -1;
    };

    // Far beyond any avatar, far below what exhausts memory: Assimp makes a node of about
    // 1 KB of each (its node name alone takes 1 KB).
    static constexpr long long MaxNodes = 100000;

    // A node element; parent is the enclosing node (-1 for none), sceneRoot marks a node
    // directly inside a visual_scene. Returns its index.
    int AddNode(const QString& id, const QString& name, int parent, bool sceneRoot, size_t tagEnd);
    // An instance_node element inside node, with its url attribute.
    void AddInstance(int node, const QString& url);

    // Expands the visual scenes' nodes as Assimp would; the first problem found.
    Finding Check(int maxDepth) const;

    // The id (or else the name) of a node, and the offset just past its start tag.
    QString Label(int node) const;
    size_t TagEnd(int node) const { return nodes[node].tagEnd; }

private:
    struct Node
    {
        QString id;
        QString name;
        size_t tagEnd = 0;
        std::vector<int> nested;        // nodes directly inside it
        std::vector<QString> instanced; // ids of the nodes it instances
    };

    // Per node, the nodes Assimp descends into: nested ones, then every node whose id or name
    // an instance names (Assimp looks up both).
    std::vector<std::vector<int>> Edges() const;

    std::vector<Node> nodes;
    std::vector<int> roots;
};
