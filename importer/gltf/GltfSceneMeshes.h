#pragma once

#include "importer/gltf/GltfGuard.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <map>

struct aiNode;

// Ties the nodes of the scene Assimp read from a glTF document back to the document's meshes,
// so that what the document says of a mesh (its morph targets, the VRM expressions binding
// them) reaches the submeshes made from it, whatever Assimp's steps did to its own mesh list.
class GltfSceneMeshes
{
public:
    // The document's JSON: the JSON chunk of a binary glTF, else the bytes; the problem, or empty.
    static QString ReadDocument(const QByteArray& bytes, GltfGuard::Format format, QJsonObject& document);
    // Whether a primitive of the document has morph targets.
    static bool HasMorphTargets(const QJsonObject& document);
    // The glTF mesh each node below root holds, for the nodes holding one. Assimp builds its
    // node tree from the default scene's roots in order (under a made-up root unless there is
    // exactly one), so both trees are walked in the same order.
    static std::map<const aiNode*, int> MeshOfNodes(const QJsonObject& document, const aiNode* root);
};
