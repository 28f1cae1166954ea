#pragma once

#include <OgreMatrix4.h>
#include <OgreMesh.h>
#include <OgreSkeleton.h>
#include <OgreVector.h>

#include <map>
#include <string>
#include <vector>

// Ogre's skinning of a converted mesh by its skeleton, done in software: every submesh's
// vertex positions as stored (the binding pose), moved by the skeleton's bone matrices with
// an animation applied at a time, weighted by the bone assignments normalised per vertex.
// Converted vertices are those of every submesh, submesh by submesh.
class OgreSkinning
{
public:
    // One bone assignment of a vertex: the bone's handle and its normalised weight.
    struct Influence
    {
        unsigned short bone;
        float weight;
    };

    // Reads the vertices and assignments of mesh; skeleton may be null (nothing then moves).
    OgreSkinning(const Ogre::MeshPtr& mesh, const Ogre::SkeletonPtr& skeleton);

    // Converted vertices, over all submeshes.
    size_t VertexCount() const { return bindPositions.size(); }
    // The positions as the mesh stores them.
    const std::vector<Ogre::Vector3>& BindPositions() const { return bindPositions; }
    // The normalised assignments of vertex v; empty for a vertex without any.
    std::vector<Influence> Weights(size_t v) const;

    // Skinned positions of every converted vertex with the skeleton's animation of that name
    // applied at time (the binding pose for an empty name). The skeleton is left in its
    // binding pose. Empty when the skeleton has no such animation.
    std::vector<Ogre::Vector3> Positions(const std::string& animation, float time) const;
    // The bone matrices with each bone whose name worlds holds at that transform (in the
    // mesh's space), and the others where their parents and binding put them. The skeleton is
    // left in its binding pose.
    std::vector<Ogre::Affine3> BoneMatricesAt(const std::map<std::string, Ogre::Affine3>& worlds) const;
    // Positions (one per converted vertex, as BindPositions) skinned by the bone matrices.
    std::vector<Ogre::Vector3> Skinned(const std::vector<Ogre::Vector3>& positions,
                                       const std::vector<Ogre::Affine3>& matrices) const;

private:
    // Places bone (and below it) at its world transform in worlds, its parent at parentWorld.
    void Place(Ogre::Bone* bone, const Ogre::Affine3& parentWorld,
               const std::map<std::string, Ogre::Affine3>& worlds) const;
    // Reads one submesh's positions and assignments.
    void ReadSubMesh(const Ogre::SubMesh* subMesh, const Ogre::VertexData* vertexData);

    Ogre::SkeletonPtr skeleton;
    std::vector<Ogre::Vector3> bindPositions;
    std::vector<size_t> firstInfluence; // per vertex into influences, one past the end at the back
    std::vector<Influence> influences;
};
