/*
 * Copies a mesh's vertex positions and bone weights once, then skins that copy on the CPU to
 * measure a pose. The constructor fills vertices through Read, one vertex block at a time. In
 * changes none of it, so one object serves many poses; the caller poses the skeleton first.
 */
#include "preview/PosedBounds.h"

#include <OgreHardwareBuffer.h>
#include <OgreSkeletonInstance.h>
#include <OgreSubMesh.h>

PosedBounds::PosedBounds(const Ogre::Mesh& mesh)
{
    if (mesh.sharedVertexData)
        Read(*mesh.sharedVertexData, mesh.getBoneAssignments());
    // Submeshes on the shared vertices are skipped, since the block above already holds them.
    for (const Ogre::SubMesh* subMesh : mesh.getSubMeshes())
        if (!subMesh->useSharedVertices && subMesh->vertexData)
            Read(*subMesh->vertexData, subMesh->getBoneAssignments());
}

void PosedBounds::Read(const Ogre::VertexData& data, const Ogre::Mesh::VertexBoneAssignmentList& assignments)
{
    const Ogre::VertexElement* element = data.vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
    if (!element || element->getType() != Ogre::VET_FLOAT3)
        return;
    const Ogre::HardwareVertexBufferSharedPtr buffer = data.vertexBufferBinding->getBuffer(element->getSource());
    Ogre::HardwareBufferLockGuard lock(buffer.get(), Ogre::HardwareBuffer::HBL_READ_ONLY);
    // Assignments index vertices within their own block: with 100 vertices already stored, index 5
    // means vertices[105].
    const size_t first = vertices.size();
    for (size_t i = 0; i < data.vertexCount; ++i)
    {
        auto* vertex = static_cast<unsigned char*>(lock.pData) + (data.vertexStart + i) * buffer->getVertexSize();
        float* position = nullptr;
        element->baseVertexPointerToElement(vertex, &position);
        vertices.push_back({Ogre::Vector3(position[0], position[1], position[2]), {}});
    }
    for (const auto& entry : assignments)
        if (entry.first < data.vertexCount)
            vertices[first + entry.first].influences.push_back({entry.second.boneIndex, entry.second.weight});
}

Ogre::AxisAlignedBox PosedBounds::In(Ogre::SkeletonInstance& skeleton) const
{
    std::vector<Ogre::Affine3> matrices(skeleton.getNumBones());
    skeleton._getBoneMatrices(matrices.data());
    Ogre::AxisAlignedBox bounds;
    for (const Vertex& vertex : vertices)
    {
        // Weighted terms add up from zero, so weights 0.75 and 0.25 blend two bones' results;
        // without influences the bind position stands.
        Ogre::Vector3 posed = vertex.influences.empty() ? vertex.position : Ogre::Vector3::ZERO;
        for (const Influence& influence : vertex.influences)
            if (influence.bone < matrices.size())
                posed += matrices[influence.bone] * vertex.position * influence.weight;
        bounds.merge(posed);
    }
    return bounds;
}
