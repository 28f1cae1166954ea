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
// Calls visit(bone, weight) for each weight of each present bone that names a vertex of the mesh.
template <typename Visit>
void ForEachWeight(const aiMesh& mesh, Visit visit)
{
    for (unsigned b = 0; b < mesh.mNumBones; ++b)
    {
        const aiBone* bone = mesh.mBones[b];
        if (!bone)
            continue;
        for (unsigned w = 0; w < bone->mNumWeights; ++w)
            if (bone->mWeights[w].mVertexId < mesh.mNumVertices)
                visit(b, bone->mWeights[w]);
    }
}

// A blend index is one byte of the blend indices element.
const size_t mostBlendIndices = std::numeric_limits<u8>::max() + 1;
const size_t blendIndicesSize = 4 * sizeof(u8);
} // namespace

void SubMeshBoneAssignments::Assign(Ogre::SubMesh& subMesh, const aiMesh& mesh, const std::vector<u16>& handles)
{
    Grouped grouped = Group(mesh, handles);
    const Ogre::SubMesh::IndexMap usedBones = UsedBones(grouped.entries);
    if (!CompilesLikeOgre(subMesh, grouped, usedBones))
    {
        FillList(subMesh, grouped.entries);
        subMesh._compileBoneAssignments();
        return;
    }
    Normalise(grouped);
    FillList(subMesh, grouped.entries);
    AddBlendBuffer(subMesh, grouped, usedBones);
}

SubMeshBoneAssignments::Grouped SubMeshBoneAssignments::Group(const aiMesh& mesh, const std::vector<u16>& handles)
{
    Grouped grouped;
    std::vector<u32>& start = grouped.start;
    start.assign(mesh.mNumVertices + 1u, 0);
    ForEachWeight(mesh, [&start](unsigned, const aiVertexWeight& weight) { ++start[weight.mVertexId + 1]; });
    grouped.fewestPerVertex = mesh.mNumVertices > 0 ? std::numeric_limits<size_t>::max() : 0;
    for (unsigned v = 0; v < mesh.mNumVertices; ++v)
    {
        const u32 count = start[v + 1];
        grouped.mostPerVertex = std::max<size_t>(grouped.mostPerVertex, count);
        grouped.fewestPerVertex = std::min<size_t>(grouped.fewestPerVertex, count);
        start[v + 1] += start[v];
    }

    grouped.entries.resize(start.back());
    std::vector<u32> next(start.begin(), start.end() - 1);
    ForEachWeight(mesh, [&](unsigned bone, const aiVertexWeight& weight) {
        grouped.entries[next[weight.mVertexId]++] =
            Ogre::VertexBoneAssignment{weight.mVertexId, handles[bone], weight.mWeight};
    });
    return grouped;
}

Ogre::SubMesh::IndexMap SubMeshBoneAssignments::UsedBones(const std::vector<Ogre::VertexBoneAssignment>& entries)
{
    std::vector<bool> used(std::numeric_limits<u16>::max() + 1u, false);
    for (const Ogre::VertexBoneAssignment& entry : entries)
        used[entry.boneIndex] = true;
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
    return subMesh.vertexData->vertexCount + 1 == grouped.start.size() && grouped.fewestPerVertex >= 1 &&
           grouped.mostPerVertex <= OGRE_MAX_BLEND_WEIGHTS && usedBones.size() <= mostBlendIndices &&
           declaration->getElementCount() > 0 && declaration->getElement(0)->getSemantic() == Ogre::VES_POSITION &&
           !declaration->findElementBySemantic(Ogre::VES_BLEND_INDICES);
}

void SubMeshBoneAssignments::Normalise(Grouped& grouped)
{
    for (size_t v = 0; v + 1 < grouped.start.size(); ++v)
    {
        auto begin = grouped.entries.begin() + grouped.start[v];
        auto end = grouped.entries.begin() + grouped.start[v + 1];
        float total = 0.0f;
        for (auto entry = begin; entry != end; ++entry)
            total += entry->weight;
        if (!Ogre::Math::RealEqual(total, 1.0f))
            for (auto entry = begin; entry != end; ++entry)
                entry->weight = entry->weight / total;
    }
}

void SubMeshBoneAssignments::FillList(Ogre::SubMesh& subMesh, const std::vector<Ogre::VertexBoneAssignment>& entries)
{
    // Ogre hands out only a view of the list; filled in its own order, each entry goes at the end.
    auto& list = const_cast<Ogre::SubMesh::VertexBoneAssignmentList&>(subMesh.getBoneAssignments());
    for (const Ogre::VertexBoneAssignment& entry : entries)
        list.emplace_hint(list.end(), entry.vertexIndex, entry);
}

void SubMeshBoneAssignments::AddBlendBuffer(Ogre::SubMesh& subMesh, const Grouped& grouped,
                                            const Ogre::SubMesh::IndexMap& usedBones)
{
    Ogre::VertexData* data = subMesh.vertexData;
    const auto weightsPerVertex = static_cast<unsigned short>(grouped.mostPerVertex);
    const unsigned short source = data->vertexBufferBinding->getNextIndex();
    auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        blendIndicesSize + weightsPerVertex * sizeof(float), data->vertexCount,
        Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    data->vertexBufferBinding->setBinding(source, buffer);

    Ogre::VertexDeclaration* declaration = data->vertexDeclaration;
    const unsigned short positionSource = declaration->getElement(0)->getSource();
    unsigned short at = 1;
    while (at < declaration->getElementCount() && declaration->getElement(at)->getSource() == positionSource)
        ++at;
    declaration->insertElement(at, source, 0, Ogre::VET_UBYTE4, Ogre::VES_BLEND_INDICES);
    declaration->insertElement(at + 1, source, blendIndicesSize,
                               Ogre::VertexElement::multiplyTypeCount(Ogre::VET_FLOAT1, weightsPerVertex),
                               Ogre::VES_BLEND_WEIGHTS);

    std::vector<u8> blendIndexOf(usedBones.back() + 1u, 0);
    for (size_t i = 0; i < usedBones.size(); ++i)
        blendIndexOf[usedBones[i]] = static_cast<u8>(i);
    u8* out = static_cast<u8*>(buffer->lock(Ogre::HardwareBuffer::HBL_DISCARD));
    for (size_t v = 0; v + 1 < grouped.start.size(); ++v)
    {
        // Every vertex has a first weight here; the slots after its last are index 0, weight 0.
        u8 indices[blendIndicesSize] = {};
        float weights[OGRE_MAX_BLEND_WEIGHTS] = {};
        for (u32 k = 0; k < grouped.start[v + 1] - grouped.start[v]; ++k)
        {
            const Ogre::VertexBoneAssignment& entry = grouped.entries[grouped.start[v] + k];
            indices[k] = blendIndexOf[entry.boneIndex];
            weights[k] = entry.weight;
        }
        std::memcpy(out, indices, blendIndicesSize);
        std::memcpy(out + blendIndicesSize, weights, weightsPerVertex * sizeof(float));
        out += buffer->getVertexSize();
    }
    buffer->unlock();
    subMesh.blendIndexToBoneIndexMap = usedBones;
}
