#pragma once

#include <OgreAxisAlignedBox.h>
#include <OgreMesh.h>
#include <OgreVector.h>

#include <vector>

namespace Ogre
{
class SkeletonInstance;
}

// The bounds of a mesh's vertices as its skeleton poses them, skinned on the CPU with the
// written weights as the renderer skins them, for framing poses that leave the bind pose's box.
// The mesh's vertex buffers must be shadowed (readable).
class PosedBounds
{
public:
    // Reads the mesh's positions and bone weights once.
    explicit PosedBounds(const Ogre::Mesh& mesh);

    // The bounds in the skeleton's current pose; null (empty) when the mesh has no vertices.
    Ogre::AxisAlignedBox In(Ogre::SkeletonInstance& skeleton) const;

private:
    struct Influence
    {
        unsigned short bone;
        float weight;
    };
    struct Vertex
    {
        Ogre::Vector3 position;
        std::vector<Influence> influences; // none: the vertex does not move with the skeleton
    };

    // Appends the vertices of data with their weights from assignments.
    void Read(const Ogre::VertexData& data, const Ogre::Mesh::VertexBoneAssignmentList& assignments);

    std::vector<Vertex> vertices;
};
