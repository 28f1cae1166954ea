#pragma once

#include "importer/gltf/GltfAnimationReader.h"

#include <OgreVector.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <assimp/matrix4x4.h>

#include <string>
#include <vector>

class GltfAccessors;

// Reads a glTF 2.0 model (.gltf with its buffers, .glb, .vrm) itself, not through Assimp, for
// the deformation check: the default scene's nodes, the meshes' positions, joints and weights
// (every JOINTS_n and WEIGHTS_n set; normalised integers read as glTF defines them; decoded
// where KHR_draco_mesh_compression holds them) and morph target positions, the skins (identity inverse bind matrices where a skin has none) and the
// animations' node channels. The bytes pass the importer's glTF guard first, so that every
// accessor, reference and value read here holds together.
class GltfSourceReader
{
public:
    using Matrix = aiMatrix4x4t<double>;

    struct Node
    {
        std::string name; // the node's name, or "nodes[i]" as Assimp names one without
        int parent = -1;
        // The local transform: matrix when the node has one, otherwise translation, rotation
        // (x, y, z, w) and scale, the parts that animations replace.
        bool hasMatrix = false;
        Matrix matrix;
        double translation[3] = {0.0, 0.0, 0.0};
        double rotation[4] = {0.0, 0.0, 0.0, 1.0};
        double scale[3] = {1.0, 1.0, 1.0};
        int mesh = -1;
        int skin = -1;
    };
    // One weight of a vertex: an index into its skin's joints and the weight as the file has it.
    struct Weight
    {
        int joint;
        double weight;
    };
    struct Primitive
    {
        std::vector<Ogre::Vector3> positions;
        std::vector<std::vector<Weight>> weights;         // per vertex; empty without joints
        std::vector<std::vector<Ogre::Vector3>> targets; // per morph target, a displacement per vertex
    };
    struct Mesh
    {
        std::vector<Primitive> primitives;
        std::vector<std::string> targetNames; // from the mesh's extras, possibly fewer than its targets
    };
    struct Skin
    {
        std::vector<int> joints;
        std::vector<Matrix> inverseBinds; // one per joint
    };
    using Path = GltfAnimationReader::Path;
    // node: an index into Nodes().
    using Channel = GltfAnimationReader::Channel;
    using Animation = GltfAnimationReader::Animation;

    // Reads the model at path. False, with an error logged, when it cannot be read or its guard
    // refuses it.
    bool Read(const QString& path);

    // The nodes of the default scene, parents before their children (a depth-first walk).
    const std::vector<Node>& Nodes() const { return nodes; }
    const std::vector<Mesh>& Meshes() const { return meshes; }
    const std::vector<Skin>& Skins() const { return skins; }
    const std::vector<Animation>& Animations() const { return animations; }

    // A node's local transform from its parts (translation, rotation, scale applied first).
    static Matrix Compose(const double* translation, const double* rotation, const double* scale);
    // The 16 numbers of a glTF matrix (columns first) as a matrix.
    static Matrix FromColumns(const double* values);

private:
    // Each reads one of the document's lists (nodes first: the others refer to their walk order).
    void ReadNodes(const QJsonObject& document);
    void WalkNodes(const QJsonArray& list, int index, int parent);
    // The meshes' problem (Draco data that does not decode) as a sentence, or empty.
    QString ReadMeshes(const QJsonObject& document, const GltfAccessors& accessors);
    QString ReadPrimitive(const QJsonObject& object, const GltfAccessors& accessors, Primitive& primitive) const;
    void ReadSkins(const QJsonObject& document, const GltfAccessors& accessors);
    void ReadAnimations(const QJsonObject& document, const GltfAccessors& accessors);

    std::vector<Node> nodes;
    std::vector<int> walkIndex; // per node of the file, its index in nodes; -1 outside the scene
    std::vector<Mesh> meshes;
    std::vector<Skin> skins;
    std::vector<Animation> animations;
};
