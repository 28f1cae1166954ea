/*
 * Copies an Ogre mesh into the plain structures of LodInput, so that the result holds no reference
 * to Ogre's buffers. Read gives each submesh an entry in mesh order, even one without vertices, so
 * a position in subMeshes is also the Ogre submesh index. Vertex elements and index lists are
 * copied out under read-only locks, and the skeleton's sampled poses are thinned to the caller's
 * limit.
 */
#include "importer/lod/OgreLodInput.h"

#include "importer/FourWeightLimit.h"

#include <OgreHardwareBufferManager.h>
#include <OgreMesh.h>
#include <OgreSkeleton.h>
#include <OgreSubMesh.h>

#include <algorithm>

namespace
{
// The first N floats of the element of semantic, vertex by vertex; empty without that element.
template <size_t N>
std::vector<std::array<float, N>> ReadElement(const Ogre::VertexData& data, Ogre::VertexElementSemantic semantic)
{
    std::vector<std::array<float, N>> values;
    const Ogre::VertexElement* element = data.vertexDeclaration->findElementBySemantic(semantic);
    // A float element with more components than N is accepted and cut to its first N; one of
    // another base type counts as missing and gives an empty list.
    if (!element || Ogre::VertexElement::getBaseType(element->getType()) != Ogre::VET_FLOAT1 ||
        Ogre::VertexElement::getTypeCount(element->getType()) < N)
        return values;
    const auto buffer = data.vertexBufferBinding->getBuffer(element->getSource());
    Ogre::HardwareBufferLockGuard lock(buffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
    values.resize(data.vertexCount);
    for (size_t v = 0; v < data.vertexCount; ++v)
    {
        float* at = nullptr;
        // Elements may be interleaved, so the vertex is found by the buffer's stride and the
        // element's offset is then added to it.
        element->baseVertexPointerToElement(static_cast<unsigned char*>(lock.pData) + v * buffer->getVertexSize(), &at);
        std::copy(at, at + N, values[v].begin());
    }
    return values;
}

std::vector<LodBoneWeights> ReadBoneWeights(const Ogre::SubMesh& subMesh, size_t vertexCount)
{
    std::vector<LodBoneWeights> read;
    if (subMesh.getBoneAssignments().empty())
        return read;
    read.resize(vertexCount);
    std::vector<unsigned> used(vertexCount, 0);
    for (const auto& entry : subMesh.getBoneAssignments())
    {
        const Ogre::VertexBoneAssignment& assignment = entry.second;
        // A vertex keeps the first four assignments met, weights unchanged; later ones are dropped
        // because there is no slot for them.
        if (assignment.vertexIndex >= vertexCount || used[assignment.vertexIndex] >= 4)
            continue;
        unsigned& slot = used[assignment.vertexIndex];
        read[assignment.vertexIndex].bones[slot] = assignment.boneIndex;
        read[assignment.vertexIndex].weights[slot++] = assignment.weight;
    }
    return read;
}

LodSubMesh ReadSubMesh(const Ogre::Mesh& mesh, const Ogre::SubMesh& subMesh)
{
    LodSubMesh read;
    // Each submesh that uses the shared vertices gets a full copy of them, so its indices stay
    // valid without renumbering.
    const Ogre::VertexData* vertices = subMesh.useSharedVertices ? mesh.sharedVertexData : subMesh.vertexData;
    if (!vertices)
        return read;
    read.positions = ReadElement<3>(*vertices, Ogre::VES_POSITION);
    read.normals = ReadElement<3>(*vertices, Ogre::VES_NORMAL);
    read.uvs = ReadElement<2>(*vertices, Ogre::VES_TEXTURE_COORDINATES);
    // Points, lines, strips and fans keep their vertices but get no indices.
    if (subMesh.operationType == Ogre::RenderOperation::OT_TRIANGLE_LIST && !read.positions.empty())
        read.indices = OgreLodInput::Indices(*subMesh.indexData);
    read.boneWeights = ReadBoneWeights(subMesh, read.positions.size());
    return read;
}

LodMatrix ToLodMatrix(const Ogre::Affine3& m)
{
    LodMatrix result;
    for (size_t row = 0; row < 3; ++row)
        for (size_t column = 0; column < 4; ++column)
            result[row * 4 + column] = static_cast<float>(m[row][column]);
    return result;
}

std::vector<std::vector<LodMatrix>> SampledPoses(Ogre::Skeleton& skeleton, size_t mostPoses)
{
    std::vector<std::vector<LodMatrix>> chosen;
    const size_t bones = skeleton.getNumBones();
    if (bones == 0 || mostPoses == 0)
        return chosen;
    const std::vector<Ogre::Affine3> all = FourWeightLimit::SamplePoses(skeleton);
    // The first sampled pose is the binding pose.
    const size_t animated = all.size() / bones - 1;
    // Without animated samples count is 0, and the loop that divides by it does not run.
    const size_t count = std::min(mostPoses, animated);
    for (size_t k = 0; k < count; ++k)
    {
        // Integer steps spread the picks and skip pose 0: with 20 animated poses and a limit of 8,
        // p is 1, 3, 6, 8, 11, 13, 16 and 18.
        const size_t p = 1 + k * animated / count;
        std::vector<LodMatrix> pose(bones);
        for (size_t b = 0; b < bones; ++b)
            pose[b] = ToLodMatrix(all[p * bones + b]);
        chosen.push_back(std::move(pose));
    }
    return chosen;
}
} // namespace

LodInput OgreLodInput::Read(const Ogre::Mesh& mesh, Ogre::Skeleton* skeleton, size_t mostPoses)
{
    LodInput input;
    for (const Ogre::SubMesh* subMesh : mesh.getSubMeshes())
        input.subMeshes.push_back(ReadSubMesh(mesh, *subMesh));
    if (skeleton)
        input.poses = SampledPoses(*skeleton, mostPoses);
    return input;
}

std::vector<std::uint32_t> OgreLodInput::Indices(const Ogre::IndexData& data)
{
    std::vector<std::uint32_t> indices;
    if (!data.indexBuffer || data.indexCount == 0)
        return indices;
    Ogre::HardwareBufferLockGuard lock(data.indexBuffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
    const bool wide = data.indexBuffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT;
    indices.reserve(data.indexCount);
    // The lock covers the whole buffer, so the list's own start has to be added here.
    for (size_t i = data.indexStart; i < data.indexStart + data.indexCount; ++i)
        indices.push_back(wide ? static_cast<const Ogre::uint32*>(lock.pData)[i]
                               : static_cast<const Ogre::uint16*>(lock.pData)[i]);
    return indices;
}
