#pragma once

#include <OgreVector.h>

#include <QString>

#include <assimp/matrix4x4.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

struct aiAnimation;
struct aiNode;
struct aiScene;

namespace Assimp
{
class Importer;
}

// Skinned vertex positions computed straight from a model's Assimp scene, as the source
// means them: the node tree evaluated at a time of an animation (keys interpolated as
// Assimp's own types do), each bone's offset matrix and the vertex weights, normalised.
// The scene comes from a read of its own without any post-processing, so no conversion
// step has touched it. Reference vertices are those of every mesh that has bones, mesh by
// mesh in scene order.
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

    // Reference vertices, over all skinned meshes.
    size_t VertexCount() const { return restPositions.size(); }
    // Positions with every node at its stored transform (the pose the meshes are bound in).
    const std::vector<Ogre::Vector3>& RestPositions() const { return restPositions; }
    // The normalised weights of vertex v; empty for a vertex that no bone weights.
    std::vector<Influence> Weights(size_t v) const;
    // The node name of each bone the weights refer to (one entry per bone of each mesh).
    const std::vector<std::string>& BoneNames() const { return boneNames; }

    // Animations of the scene, in scene order.
    unsigned AnimationCount() const;
    // Assimp's name of animation a (possibly empty).
    std::string AnimationName(unsigned a) const;
    // Length of animation a in seconds (Assimp's duration over its tick rate when that is above 0).
    double AnimationSeconds(unsigned a) const;

    // Skinned positions of the vertices listed, in that order: with animation a evaluated at
    // seconds, or at rest when a is negative. A vertex without weights does not move.
    std::vector<Ogre::Vector3> Positions(int a, double seconds, const std::vector<size_t>& vertices) const;

private:
    // A bone of one mesh: the node it follows and the offset from mesh space into the bone's.
    struct Bone
    {
        std::string node;
        aiMatrix4x4 offset;
    };

    // Fills the tables of vertices, bones and weights from the scene.
    void Collect();
    // Each bone's skinning matrix (node world transform times offset) in the pose asked for.
    std::vector<aiMatrix4x4> BoneMatrices(int a, double seconds) const;
    // World transforms by node name (the first node of a name in walk order wins).
    void WorldTransforms(const aiNode* node, const aiMatrix4x4& parent, const aiAnimation* animation,
                         double ticks, std::map<std::string, aiMatrix4x4>& world) const;
    // The skinned position of vertex v under the bone matrices.
    Ogre::Vector3 Skin(size_t v, const std::vector<aiMatrix4x4>& matrices) const;

    std::unique_ptr<Assimp::Importer> importer;
    const aiScene* scene;
    std::vector<Ogre::Vector3> meshPositions;   // as Assimp delivered them, per reference vertex
    std::vector<Ogre::Vector3> restPositions;   // skinned at rest
    std::vector<size_t> firstInfluence;         // per vertex into influences, one past the end at the back
    std::vector<Influence> influences;          // normalised weights, vertex by vertex
    std::vector<Bone> bones;
    std::vector<std::string> boneNames;
};
