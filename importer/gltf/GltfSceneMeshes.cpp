/*
 * Matches Assimp nodes with glTF node indices by walking both trees side by side, and records the
 * mesh index each matched glTF node names. ReadDocument supplies the parsed JSON, RootNodes picks
 * where the walk starts, and Pair descends by child position, not by name. The match therefore
 * holds only while the Assimp tree keeps the document's child order.
 */
#include "importer/gltf/GltfSceneMeshes.h"

#include "importer/gltf/GltfContainer.h"
#include "importer/gltf/GltfJsonReader.h"

#include <QJsonArray>
#include <QJsonValue>

#include <assimp/scene.h>

#include <vector>

namespace
{
// The root nodes of the default scene; without scenes, every node that is no other's child.
QJsonArray RootNodes(const QJsonObject& document, const QJsonArray& nodes)
{
    const QJsonArray scenes = document.value("scenes").toArray();
    // A missing "scene" means scene 0. An index beyond the list yields an undefined value and so
    // an empty array, which pairs nothing.
    if (!scenes.isEmpty())
        return scenes.at(document.value("scene").toInt(0)).toObject().value("nodes").toArray();
    // Marks each node that some node lists as a child; what stays unmarked is a root. With three
    // nodes where node 0 has child 2, the roots are 0 and 1.
    std::vector<bool> child(static_cast<size_t>(nodes.size()), false);
    for (const QJsonValue& node : nodes)
        for (const QJsonValue& c : node.toObject().value("children").toArray())
            if (c.toInt(-1) >= 0 && c.toInt() < nodes.size())
                child[static_cast<size_t>(c.toInt())] = true;
    QJsonArray roots;
    for (int n = 0; n < nodes.size(); ++n)
        if (!child[static_cast<size_t>(n)])
            roots.append(n);
    return roots;
}

// Pairs the glTF node with the Assimp node made from it, and their children likewise. The
// guard has refused cycles and references to missing nodes before Assimp read the document.
void Pair(const QJsonArray& nodes, int index, const aiNode* node, std::map<const aiNode*, int>& meshes)
{
    if (!node || index < 0 || index >= nodes.size())
        return;
    const QJsonObject gltfNode = nodes.at(index).toObject();
    // A mesh value that is not an integer is still entered, as -1, so users of the map must expect
    // it.
    if (gltfNode.contains("mesh"))
        meshes[node] = gltfNode.value("mesh").toInt(-1);
    const QJsonArray children = gltfNode.value("children").toArray();
    for (unsigned c = 0; c < node->mNumChildren && c < static_cast<unsigned>(children.size()); ++c)
        Pair(nodes, children.at(static_cast<int>(c)).toInt(-1), node->mChildren[c], meshes);
}
} // namespace

QString GltfSceneMeshes::ReadDocument(const QByteArray& bytes, GltfGuard::Format format, QJsonObject& document)
{
    GltfContainer container;
    const bool binary = format == GltfGuard::Format::Binary;
    // Only a binary file is split; text bytes go to the JSON reader whole.
    QString problem = binary ? GltfContainer::Split(bytes, container) : QString();
    QJsonValue root;
    if (problem.isEmpty())
        problem = GltfJsonReader::Read(binary ? container.json : bytes, root);
    if (problem.isEmpty() && !root.isObject())
        problem = QStringLiteral("The document is not a JSON object");
    // Assigned on failure too: a root that is no object becomes an empty one, so nothing of the
    // caller's old document remains.
    document = root.toObject();
    return problem;
}

bool GltfSceneMeshes::HasMorphTargets(const QJsonObject& document)
{
    for (const QJsonValue& mesh : document.value("meshes").toArray())
        for (const QJsonValue& primitive : mesh.toObject().value("primitives").toArray())
            if (!primitive.toObject().value("targets").toArray().isEmpty())
                return true;
    return false;
}

std::map<const aiNode*, int> GltfSceneMeshes::MeshOfNodes(const QJsonObject& document, const aiNode* root)
{
    std::map<const aiNode*, int> meshes;
    const QJsonArray nodes = document.value("nodes").toArray();
    const QJsonArray roots = RootNodes(document, nodes);
    if (!root)
        return meshes;
    // A single root is the Assimp root itself. With roots 4 and 7, the Assimp root's child 0 pairs
    // with node 4 and child 1 with node 7.
    if (roots.size() == 1)
        Pair(nodes, roots.at(0).toInt(-1), root, meshes);
    else
        for (unsigned r = 0; r < root->mNumChildren && r < static_cast<unsigned>(roots.size()); ++r)
            Pair(nodes, roots.at(static_cast<int>(r)).toInt(-1), root->mChildren[r], meshes);
    return meshes;
}
