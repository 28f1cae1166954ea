/*
 * Gives a submesh its bone weights, both as Ogre's assignment list and as the vertex buffer used
 * for skinning. The weights are first grouped by vertex and, where a chooser is given, cut to
 * Ogre's limit. If the submesh then has a plain enough layout, the weights are normalised and the
 * list and buffer are written here directly; otherwise the list is filled and Ogre compiles it.
 * The bones in use, in ascending order of handle, decide the blend indices in the direct case.
 */
#include "importer/SubMeshBoneAssignments.h"

#include <OgreHardwareBufferManager.h>
#include <OgreMath.h>
#include <OgreVertexIndexData.h>

#include <assimp/mesh.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// A blend index is one byte of the blend indices element.
const size_t mostBlendIndices = std::numeric_limits<u8>::max() + 1;
// Four index bytes lead each vertex's entry in the blend buffer, so this is also the offset at
// which its weights start.
const size_t blendIndicesSize = 4 * sizeof(u8);
} // namespace

// The position of a bone in the mesh is its index into handles, so handles needs an entry for each
// bone that has weights.
void SubMeshBoneAssignments::Assign(Ogre::SubMesh& subMesh, const aiMesh& mesh, const std::vector<u16>& handles,
                                    const FourWeights& chooseFour)
{
    Grouped grouped;
    grouped.Gather(mesh, [&handles](unsigned vertex, unsigned bone, float weight) {
        return Ogre::VertexBoneAssignment{vertex, handles[bone], weight};
    });
    // Without a chooser, vertices over the limit stay as they are; CompilesLikeOgre then refuses
    // the submesh and Ogre does the cutting.
    if (chooseFour && MostPerVertex(grouped) > OGRE_MAX_BLEND_WEIGHTS)
        grouped.Shorten([&chooseFour](size_t v, Ogre::VertexBoneAssignment* entries, unsigned count) {
            return count > OGRE_MAX_BLEND_WEIGHTS ? chooseFour(static_cast<unsigned>(v), entries, count) : count;
        });
    const Ogre::SubMesh::IndexMap usedBones = UsedBones(grouped);
    if (!CompilesLikeOgre(subMesh, grouped, usedBones))
    {
        // The list has to be filled first, since it is what Ogre compiles from. The weights go in
        // as gathered, not normalised here.
        FillList(subMesh, grouped);
        subMesh._compileBoneAssignments();
        return;
    }
    // Normalising comes before both writes, so that the list and the buffer hold the same weights.
    Normalise(grouped);
    FillList(subMesh, grouped);
    AddBlendBuffer(subMesh, grouped, usedBones);
}

// A flag per possible handle gives an ascending list without duplicates: handles 7, 2, 7 become
// [2, 7], so bone 7 gets blend index 1.
Ogre::SubMesh::IndexMap SubMeshBoneAssignments::UsedBones(const Grouped& grouped)
{
    std::vector<bool> used(std::numeric_limits<u16>::max() + 1u, false);
    for (size_t i = 0; i < grouped.Size(); ++i)
        used[grouped.All()[i].boneIndex] = true;
    Ogre::SubMesh::IndexMap bones;
    for (size_t handle = 0; handle < used.size(); ++handle)
        if (used[handle])
            bones.push_back(static_cast<u16>(handle));
    return bones;
}

bool SubMeshBoneAssignments::CompilesLikeOgre(const Ogre::SubMesh& subMesh, const Grouped& grouped,
                                              const Ogre::SubMesh::IndexMap& usedBones)
{
    const Ogre::VertexDeclaration* declaration = subMesh.vertexData->vertexDeclaration;
    // Blend indices are bytes, hence at most 256 bones. AddBlendBuffer takes element 0 for the
    // position and adds the blend elements itself, so another first element or existing blend
    // indices rule the direct way out.
    if (subMesh.vertexData->vertexCount != grouped.Vertices() || grouped.Vertices() == 0 ||
        usedBones.size() > mostBlendIndices || declaration->getElementCount() == 0 ||
        declaration->getElement(0)->getSemantic() != Ogre::VES_POSITION ||
        declaration->findElementBySemantic(Ogre::VES_BLEND_INDICES))
        return false;
    // At least one weight on each vertex, with the vertex count above 0, also means that usedBones
    // is not empty, which AddBlendBuffer relies on.
    for (size_t v = 0; v < grouped.Vertices(); ++v)
        if (grouped.Count(v) == 0 || grouped.Count(v) > OGRE_MAX_BLEND_WEIGHTS)
            return false;
    return true;
}

unsigned SubMeshBoneAssignments::MostPerVertex(const Grouped& grouped)
{
    unsigned most = 0;
    for (size_t v = 0; v < grouped.Vertices(); ++v)
        most = std::max(most, grouped.Count(v));
    return most;
}

void SubMeshBoneAssignments::Normalise(Grouped& grouped)
{
    for (size_t v = 0; v < grouped.Vertices(); ++v)
    {
        Ogre::VertexBoneAssignment* begin = grouped.Of(v);
        Ogre::VertexBoneAssignment* end = begin + grouped.Count(v);
        float total = 0.0f;
        for (auto* entry = begin; entry != end; ++entry)
            total += entry->weight;
        // A sum already close to 1 leaves the weights untouched. Otherwise weights of 0.6 and 0.2,
        // with a sum of 0.8, become 0.75 and 0.25.
        if (!Ogre::Math::RealEqual(total, 1.0f))
            for (auto* entry = begin; entry != end; ++entry)
                entry->weight = entry->weight / total;
    }
}

void SubMeshBoneAssignments::FillList(Ogre::SubMesh& subMesh, const Grouped& grouped)
{
    // Ogre hands out only a view of the list; filled in its own order, each entry goes at the end.
    auto& list = const_cast<Ogre::SubMesh::VertexBoneAssignmentList&>(subMesh.getBoneAssignments());
    for (size_t i = 0; i < grouped.Size(); ++i)
        list.emplace_hint(list.end(), grouped.All()[i].vertexIndex, grouped.All()[i]);
}

void SubMeshBoneAssignments::AddBlendBuffer(Ogre::SubMesh& subMesh, const Grouped& grouped,
                                            const Ogre::SubMesh::IndexMap& usedBones)
{
    Ogre::VertexData* data = subMesh.vertexData;
    // The fullest vertex sets the width for all: with at most 3 weights, each vertex takes 4 + 3 *
    // 4 = 16 bytes and the weights element is a FLOAT3.
    const auto weightsPerVertex = static_cast<unsigned short>(MostPerVertex(grouped));
    const unsigned short source = data->vertexBufferBinding->getNextIndex();
    auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        blendIndicesSize + weightsPerVertex * sizeof(float), data->vertexCount,
        Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    data->vertexBufferBinding->setBinding(source, buffer);

    Ogre::VertexDeclaration* declaration = data->vertexDeclaration;
    const unsigned short positionSource = declaration->getElement(0)->getSource();
    // The blend elements go right after the leading elements that share the position's buffer.
    // With sources 0, 0, 1 the search stops at 2, so the indices land at 2 and the weights at 3.
    unsigned short at = 1;
    while (at < declaration->getElementCount() && declaration->getElement(at)->getSource() == positionSource)
        ++at;
    declaration->insertElement(at, source, 0, Ogre::VET_UBYTE4, Ogre::VES_BLEND_INDICES);
    declaration->insertElement(at + 1, source, blendIndicesSize,
                               Ogre::VertexElement::multiplyTypeCount(Ogre::VET_FLOAT1, weightsPerVertex),
                               Ogre::VES_BLEND_WEIGHTS);

    // The list is ascending, so its last handle is the highest and sizes the table. For [2, 7] it
    // has 8 entries, with 0 at handle 2 and 1 at handle 7.
    std::vector<u8> blendIndexOf(usedBones.back() + 1u, 0);
    for (size_t i = 0; i < usedBones.size(); ++i)
        blendIndexOf[usedBones[i]] = static_cast<u8>(i);
    // Discarding the old contents is fine because the loop writes each vertex's indices and
    // weights in full.
    u8* out = static_cast<u8*>(buffer->lock(Ogre::HardwareBuffer::HBL_DISCARD));
    for (size_t v = 0; v < grouped.Vertices(); ++v)
    {
        // Every vertex has a first weight here; the slots after its last are index 0, weight 0.
        u8 indices[blendIndicesSize] = {};
        float weights[OGRE_MAX_BLEND_WEIGHTS] = {};
        for (unsigned k = 0; k < grouped.Count(v); ++k)
        {
            const Ogre::VertexBoneAssignment& entry = grouped.Of(v)[k];
            indices[k] = blendIndexOf[entry.boneIndex];
            weights[k] = entry.weight;
        }
        std::memcpy(out, indices, blendIndicesSize);
        std::memcpy(out + blendIndicesSize, weights, weightsPerVertex * sizeof(float));
        out += buffer->getVertexSize();
    }
    buffer->unlock();
    // The bytes just written are positions in this list, so it must be the same one they were made
    // from, in the same order.
    subMesh.blendIndexToBoneIndexMap = usedBones;
}
