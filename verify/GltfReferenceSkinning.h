#pragma once

#include "verify/GltfSourceReader.h"
#include "verify/ReferenceSkinning.h"

// The reference of a glTF 2.0 model by glTF's own rules, from the file as GltfSourceReader
// reads it (not Assimp's read): a node's local transform is its matrix or its translation,
// rotation and scale, with an animation's channels in place of the parts they animate (sampled
// as GltfSampler does); a skinned mesh's vertex is the weighted sum of its joints' world
// transforms times their inverse bind matrices (the mesh's own node ignored, as glTF says),
// and a mesh without a skin follows its node. Each morph target named in the mesh's extras is a
// shape of that name. Positions are metres, as glTF's are.
class GltfReferenceSkinning : public ReferenceSkinning
{
public:
    bool Read(const QString& path) override;

    unsigned AnimationCount() const override;
    // The animation's name in the file (empty without one).
    std::string AnimationName(unsigned a) const override;
    // The last key time of all the animation's channels.
    double AnimationSeconds(unsigned a) const override;
    std::vector<double> KeySeconds(unsigned a) const override;

protected:
    std::vector<aiMatrix4x4> NodeTransforms(int a, double seconds) const override;

private:
    // Adds the vertices of mesh as node lists it.
    void AddListing(int node);
    // A node's local transform with animation (null: at rest) at seconds.
    GltfSourceReader::Matrix LocalTransform(size_t node, const GltfSourceReader::Animation* animation,
                                            double seconds) const;

    GltfSourceReader source;
};
