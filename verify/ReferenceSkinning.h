#pragma once

#include <OgreMatrix4.h>
#include <OgreVector.h>

#include <QString>

#include <assimp/matrix4x4.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Skinned vertex positions of a model as its source means them, for the deformation check: a
// node tree evaluated at a time of an animation, each bone's offset matrix from mesh space into
// the bone's, and the vertex weights, normalised. A vertex that no bone weights follows the
// node that lists its mesh. Each reading (AssimpReferenceSkinning, GltfReferenceSkinning) fills
// the tables from the file by its own format's rules and evaluates its own animations; the
// skinning is shared. Reference vertices are those of every mesh each node lists (in a model
// with bones or animations; none otherwise), listing by listing in node order.
class ReferenceSkinning
{
public:
    // One weight of a vertex: a bone (an index into BoneNames) and its normalised weight.
    struct Influence
    {
        unsigned bone;
        float weight;
    };

    virtual ~ReferenceSkinning();

    // The reading for the model at path by its suffix: glTF's own for .gltf, .glb and .vrm,
    // Assimp's for the rest.
    static std::unique_ptr<ReferenceSkinning> ForModel(const QString& path);

    // Reads the model at path. False, with an error logged, when it cannot be read.
    virtual bool Read(const QString& path) = 0;

    // Reference vertices, over all listings.
    size_t VertexCount() const { return meshPositions.size(); }
    // Positions with every node at its stored transform (the pose the meshes are bound in).
    const std::vector<Ogre::Vector3>& RestPositions() const { return restPositions; }
    // The normalised weights of vertex v, one per bone; empty for a vertex that no bone weights.
    std::vector<Influence> Weights(size_t v) const;
    // The node name of each bone the weights refer to (one entry per bone of each listing).
    const std::vector<std::string>& BoneNames() const { return boneNames; }

    // Animations of the model, in file order.
    virtual unsigned AnimationCount() const = 0;
    // The name of animation a as the conversion reads it (possibly empty).
    virtual std::string AnimationName(unsigned a) const = 0;
    // Length of animation a in seconds.
    virtual double AnimationSeconds(unsigned a) const = 0;
    // The times of every key of every channel of animation a, in seconds, ascending, each once.
    virtual std::vector<double> KeySeconds(unsigned a) const = 0;

    // Metres per unit of the positions: 1 when the file states its unit (glTF is in metres), 0
    // when unknown.
    double MetresPerUnit() const { return metresPerUnit; }
    // Keys of the file's own matrices that the reading's keys do not hold (a shear); the
    // reference follows the file's matrices there.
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

protected:
    ReferenceSkinning();

    // The world transform of every node, in node order (parents before their children), with
    // animation a at seconds, or at rest for a negative or unknown a.
    virtual std::vector<aiMatrix4x4> NodeTransforms(int a, double seconds) const = 0;

    // Adds a bone that follows node (-1 without one: its offset alone then); its index.
    unsigned AddBone(int node, const aiMatrix4x4& offset, const std::string& name);
    // Adds a reference vertex at position of a mesh that node lists, with one weight per bone
    // (normalised here).
    void AddVertex(const Ogre::Vector3& position, int node, const std::vector<Influence>& weights);
    // Places reference vertex v at position in shape name.
    void AddShapePosition(const std::string& name, size_t v, const Ogre::Vector3& position);
    // Skins the vertices at rest, once every table is filled.
    void Finish();

    std::vector<std::string> nodeNames; // in node order
    double metresPerUnit;
    size_t shearedKeys;

private:
    // A bone of one listing: the node it follows and its offset.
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

    Pose PoseAt(int a, double seconds) const;
    // The skinned position of vertex v at another place (its own, or a shape's) under pose
    // with the weights from first to last.
    Ogre::Vector3 Skin(size_t v, const Ogre::Vector3& at, const Pose& pose, const Influence* first,
                       const Influence* last) const;
    // Positions of the vertices listed at their places (at[i] for vertices[i]) under pose.
    std::vector<Ogre::Vector3> SkinAll(const Pose& pose, const std::vector<size_t>& vertices,
                                       const std::vector<Ogre::Vector3>& at,
                                       const std::vector<std::vector<Influence>>& weights) const;

    std::vector<Ogre::Vector3> meshPositions;   // as the file has them, per reference vertex
    std::vector<int> vertexNodes;               // the node listing each reference vertex's mesh
    std::vector<Ogre::Vector3> restPositions;   // skinned at rest
    std::map<std::string, std::map<size_t, Ogre::Vector3>> shapes; // name -> reference vertex -> its place
    std::vector<size_t> firstInfluence{0};      // per vertex into influences, one past the end at the back
    std::vector<Influence> influences;          // normalised weights, vertex by vertex
    std::vector<Bone> bones;
    std::vector<std::string> boneNames;
};
