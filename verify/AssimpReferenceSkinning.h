#pragma once

#include "verify/ReferenceSkinning.h"

#include <memory>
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

// The reference of a model read by Assimp without any post-processing, so that no conversion
// step has touched it: its node tree evaluated at a time of an animation (keys interpolated as
// Assimp's own types do), each bone's offset matrix and the vertex weights (one bone's several
// entries for a vertex added up). Where a COLLADA file animates a node's matrix with a shear,
// which Assimp's decomposed keys cannot hold, the file's own matrices stand in for them.
class AssimpReferenceSkinning : public ReferenceSkinning
{
public:
    AssimpReferenceSkinning();
    ~AssimpReferenceSkinning() override;

    // Reads the model at path with Assimp. False, with an error logged, when Assimp cannot read it.
    bool Read(const QString& path) override;

    unsigned AnimationCount() const override;
    // Assimp's name of animation a (possibly empty).
    std::string AnimationName(unsigned a) const override;
    // Assimp's duration over its tick rate when that is above 0.
    double AnimationSeconds(unsigned a) const override;
    std::vector<double> KeySeconds(unsigned a) const override;

protected:
    std::vector<aiMatrix4x4> NodeTransforms(int a, double seconds) const override;

private:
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
    // The local transform that channel gives its node at ticks.
    aiMatrix4x4 ChannelTransform(const aiNodeAnim* channel, double ticks) const;

    std::unique_ptr<Assimp::Importer> importer;
    const aiScene* scene;
    std::vector<const aiNode*> nodes;                      // in walk order
    std::vector<int> parents;                              // per node; -1 for the root
    std::vector<std::vector<const aiNodeAnim*>> channels;  // per animation, per node; null without one
    std::unordered_map<const aiNodeAnim*, std::vector<aiMatrix4x4>> sourceMatrices; // the file's, per key
};
