#pragma once

#include <OgreMatrix4.h>
#include <OgreVector.h>

#include <QString>

#include <assimp/matrix4x4.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct aiAnimation;
struct aiMesh;
struct aiNode;
struct aiNodeAnim;
struct aiScene;

namespace Assimp
{
class Importer;
}

// Skinned vertex positions computed straight from a model's Assimp scene, as the source
// means them: the node tree evaluated at a time of an animation (keys interpolated as
// Assimp's own types do), each bone's offset matrix and the vertex weights, normalised (one
// bone's several entries for a vertex added up). A vertex that no bone weights, and every
// vertex of a mesh without bones, follows the node that lists its mesh. The scene comes
// from a read of its own without any post-processing, so no conversion step has touched it.
// Where a COLLADA file animates a node's matrix with a shear, which Assimp's decomposed keys
// cannot hold, the file's own matrices stand in for them.
// Reference vertices are those of every mesh each node lists (in a model with bones or
// animations; none otherwise), listing by listing in node walk order.
class ReferenceSkinning
{
public:
    // One weight of a vertex: a bone (an index into BoneNames) and its normalised weight.
    struct Influence
    {
        unsigned bone;
        float weight;
    };

    ReferenceSkinning();
    ~ReferenceSkinning();

    // Reads the model at path with Assimp. False, with an error logged, when Assimp cannot read it.
    bool Read(const QString& path);

    // Reference vertices, over all listings.
    size_t VertexCount() const { return restPositions.size(); }
    // Positions with every node at its stored transform (the pose the meshes are bound in).
    const std::vector<Ogre::Vector3>& RestPositions() const { return restPositions; }
    // The normalised weights of vertex v, one per bone; empty for a vertex that no bone weights.
    std::vector<Influence> Weights(size_t v) const;
    // The node name of each bone the weights refer to (one entry per bone of each listing).
    const std::vector<std::string>& BoneNames() const { return boneNames; }

    // Animations of the scene, in scene order.
    unsigned AnimationCount() const;
    // Assimp's name of animation a (possibly empty).
    std::string AnimationName(unsigned a) const;
    // Length of animation a in seconds (Assimp's duration over its tick rate when that is above 0).
    double AnimationSeconds(unsigned a) const;
    // The times of every key of every channel of animation a, in seconds, ascending, each once.
    std::vector<double> KeySeconds(unsigned a) const;

    // Metres per unit of the positions: 1 when the file states its unit (a COLLADA asset's
    // unit, by which Assimp scales the scene's root node; glTF is in metres), 0 when unknown.
    double MetresPerUnit() const { return metresPerUnit; }
    // Keys of the file's own matrices that Assimp's translation, rotation and scale do not
    // hold (a shear); the reference follows the file's matrices there.
    size_t ShearedKeys() const { return shearedKeys; }

    // Skinned positions of the vertices listed, in that order: with animation a evaluated at
    // seconds, or at rest when a is negative.
    std::vector<Ogre::Vector3> Positions(int a, double seconds, const std::vector<size_t>& vertices) const;
    // The same, skinning vertices[i] with weights[i] instead of its own where that is not
    // empty (weights is empty or as long as vertices).
    std::vector<Ogre::Vector3> Positions(int a, double seconds, const std::vector<size_t>& vertices,
                                         const std::vector<std::vector<Influence>>& weights) const;

    // The world transform of every node at rest, by name (the first node of a name).
    std::map<std::string, Ogre::Affine3> RestNodeTransforms() const;
    // Rest positions of the vertices listed, in that order, with shape name at full weight
    // (vertices of meshes without it as they are), skinned with weights as Positions does;
    // empty for an unknown name.
    std::vector<Ogre::Vector3> ShapePositions(const std::string& name, const std::vector<size_t>& vertices,
                                              const std::vector<std::vector<Influence>>& weights) const;

private:
    // A bone of one listing: the node it follows (-1 without one: its offset alone then) and
    // the offset from mesh space into the bone's.
    struct Bone
    {
        int node;
        aiMatrix4x4 offset;
    };
    // The matrices of one pose: each bone's skinning matrix, each node's world transform.
    struct Pose
    {
        std::vector<aiMatrix4x4> bones;
        std::vector<aiMatrix4x4> nodes;
    };

    // Has Assimp read the file as the conversion does, shapes and all; null when it cannot.
    const aiScene* ReadScene(const QString& path);
    // Numbers the nodes in walk order and notes each animation's channel of each node.
    void IndexNodes(const aiNode* node, int parent);
    // Fills the tables of vertices, bones and weights from every listing of the scene.
    void Collect();
    // Adds the vertices of mesh as node lists it.
    void AddListing(int node, const aiMesh* mesh);
    // Notes the unit and the sheared matrix keys of a COLLADA file.
    void ReadSource(const QString& path);
    // The pose of animation a at seconds (at rest for a negative a).
    Pose PoseAt(int a, double seconds) const;
    // The local transform that channel gives its node at ticks.
    aiMatrix4x4 ChannelTransform(const aiNodeAnim* channel, double ticks) const;
    // The skinned position of vertex v under pose with the weights from first to last.
    Ogre::Vector3 Skin(size_t v, const Pose& pose, const Influence* first, const Influence* last) const;
    // The same with the vertex at another place (a shape's).
    Ogre::Vector3 Skin(size_t v, const Ogre::Vector3& at, const Pose& pose, const Influence* first,
                       const Influence* last) const;

    std::unique_ptr<Assimp::Importer> importer;
    const aiScene* scene;
    std::vector<const aiNode*> nodes;                      // in walk order
    std::vector<int> parents;                              // per node; -1 for the root
    std::vector<std::vector<const aiNodeAnim*>> channels;  // per animation, per node; null without one
    std::unordered_map<const aiNodeAnim*, std::vector<aiMatrix4x4>> sourceMatrices; // the file's, per key
    std::vector<Ogre::Vector3> meshPositions;   // as Assimp delivered them, per reference vertex
    std::vector<int> vertexNodes;               // the node listing each reference vertex's mesh
    std::vector<Ogre::Vector3> restPositions;   // skinned at rest
    std::map<std::string, std::map<size_t, Ogre::Vector3>> shapes; // name -> reference vertex -> its place
    std::vector<size_t> firstInfluence;         // per vertex into influences, one past the end at the back
    std::vector<Influence> influences;          // normalised weights, vertex by vertex
    std::vector<Bone> bones;
    std::vector<std::string> boneNames;
    double metresPerUnit;
    size_t shearedKeys;
};
