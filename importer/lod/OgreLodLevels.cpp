/*
 * Stores generated levels of detail in an Ogre mesh. Apply first checks that the levels match the
 * mesh, then builds an index buffer for every level and submesh, and only after that replaces the
 * mesh's own lists and registers the coarser levels with their distances. Vertices are left alone:
 * each level is just another index list over the same ones. Level 0 takes the place of the
 * submesh's ordinary index data, while later levels go into Ogre's level-of-detail lists.
 */
#include "importer/lod/OgreLodLevels.h"

#include "framework/diagnostics/LoggingFunctions.h"

#include <OgreDistanceLodStrategy.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMesh.h>
#include <OgreSubMesh.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// A 16-bit index reaches 0 to 65535, so exactly 65536 vertices still fit and 65537 need 32 bits.
const size_t most16BitVertices = 65536;

// Returns why the levels cannot be stored, or an empty string when they can. Needs at least one
// level, because levels[0] is read without a check; Apply returns early on an empty result.
QString FitError(const LodResult& result, const Ogre::Mesh& mesh)
{
    if (mesh.hasManualLodLevel())
        return QStringLiteral("the mesh has manual levels of detail");
    // Has to come before the loop below, which indexes every level's lists by submesh number.
    for (const LodLevel& level : result.levels)
        if (level.indices.size() != mesh.getNumSubMeshes())
            return QStringLiteral("%1 submeshes of levels for a mesh of %2")
                .arg(level.indices.size())
                .arg(mesh.getNumSubMeshes());
    for (unsigned short s = 0; s < mesh.getNumSubMeshes(); ++s)
    {
        const Ogre::SubMesh* subMesh = mesh.getSubMesh(s);
        const Ogre::VertexData* vertices = subMesh->useSharedVertices ? mesh.sharedVertexData : subMesh->vertexData;
        const size_t vertexCount = vertices ? vertices->vertexCount : 0;
        // Apply swaps the full level's buffer in but leaves the submesh's indexCount as it is, so
        // the two counts must agree.
        if (result.levels[0].indices[s].size() != subMesh->indexData->indexCount)
            return QStringLiteral("submesh %1 has %2 indices, its full level %3")
                .arg(s)
                .arg(subMesh->indexData->indexCount)
                .arg(result.levels[0].indices[s].size());
        for (const LodLevel& level : result.levels)
            for (std::uint32_t index : level.indices[s])
                if (index >= vertexCount)
                    return QStringLiteral("a level uses vertex %1 of submesh %2's %3")
                        .arg(index)
                        .arg(s)
                        .arg(vertexCount);
    }
    return QString();
}

// An existing buffer's width is kept; the vertex count decides only when the submesh has no index
// buffer.
Ogre::HardwareIndexBuffer::IndexType TypeFor(const Ogre::Mesh& mesh, unsigned short s)
{
    const Ogre::SubMesh* subMesh = mesh.getSubMesh(s);
    if (subMesh->indexData->indexBuffer)
        return subMesh->indexData->indexBuffer->getType();
    const Ogre::VertexData* vertices = subMesh->useSharedVertices ? mesh.sharedVertexData : subMesh->vertexData;
    return vertices && vertices->vertexCount > most16BitVertices ? Ogre::HardwareIndexBuffer::IT_32BIT
                                                                 : Ogre::HardwareIndexBuffer::IT_16BIT;
}

// An index list of the given type in a buffer of its own; an empty list gets a buffer of one
// index, since the serializer writes each level's buffer.
std::unique_ptr<Ogre::IndexData> MakeIndexData(const std::vector<std::uint32_t>& indices,
                                               Ogre::HardwareIndexBuffer::IndexType type)
{
    auto data = std::make_unique<Ogre::IndexData>();
    // The last argument asks for a shadow buffer, which lets a write-only buffer be read back, as
    // building edge lists requires.
    data->indexBuffer = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
        type, std::max<size_t>(1, indices.size()), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    data->indexStart = 0;
    // Stays 0 for an empty list, although its buffer has room for one index.
    data->indexCount = indices.size();
    Ogre::HardwareBufferLockGuard lock(data->indexBuffer, Ogre::HardwareBuffer::HBL_DISCARD);
    if (type == Ogre::HardwareIndexBuffer::IT_32BIT)
        std::memcpy(lock.pData, indices.data(), indices.size() * sizeof(std::uint32_t));
    else
        std::copy(indices.begin(), indices.end(), static_cast<Ogre::uint16*>(lock.pData));
    return data;
}
} // namespace

bool OgreLodLevels::Apply(const LodResult& result, Ogre::Mesh& mesh)
{
    if (result.levels.empty())
        return true;
    const QString error = FitError(result, mesh);
    if (!error.isEmpty())
    {
        LogError("Levels of detail do not fit mesh " + QString::fromStdString(mesh.getName()) + ": " + error);
        return false;
    }
    // Every buffer is made before the mesh changes, so that a failure leaves it whole.
    std::vector<std::vector<std::unique_ptr<Ogre::IndexData>>> made(result.levels.size());
    try
    {
        // Filled in submesh order, so made[l][s] is level l of submesh s; the unique_ptrs free
        // whatever was built if a later buffer throws.
        for (size_t l = 0; l < result.levels.size(); ++l)
            for (unsigned short s = 0; s < mesh.getNumSubMeshes(); ++s)
                made[l].push_back(MakeIndexData(result.levels[l].indices[s], TypeFor(mesh, s)));
    }
    catch (const Ogre::Exception& e)
    {
        LogError("Levels of detail of mesh " + QString::fromStdString(mesh.getName()) +
                 " could not be stored: " + QString::fromStdString(e.getDescription()));
        return false;
    }
    // Asked before freeEdgeList below, after which the answer would be lost. The old edge lists
    // describe the triangles being replaced, so they cannot be kept.
    const bool edgeLists = mesh.isEdgeListBuilt();
    mesh.removeLodLevels();
    mesh.freeEdgeList();
    for (unsigned short s = 0; s < mesh.getNumSubMeshes(); ++s)
    {
        // Only the shared buffer pointer is taken; the IndexData around it is freed when made goes
        // out of scope. The start becomes 0 because the new buffer holds nothing but this list.
        mesh.getSubMesh(s)->indexData->indexBuffer = made[0][s]->indexBuffer;
        mesh.getSubMesh(s)->indexData->indexStart = 0;
    }

    Ogre::LodStrategy* strategy = Ogre::DistanceLodBoxStrategy::getSingletonPtr();
    mesh.setLodStrategy(strategy);
    // Sizes the mesh's usage list and each submesh's face lists, so it must precede the calls that
    // fill them by level number.
    mesh._setLodInfo(static_cast<unsigned short>(result.levels.size()));
    // Starts at 1 because level 0 is the submesh's own index data, set above.
    for (unsigned short l = 1; l < result.levels.size(); ++l)
    {
        Ogre::MeshLodUsage usage;
        // Keeps the plain distance beside the transformed one: a distance of 30 is stored as 30
        // here and as 900 in value.
        usage.userValue = result.levels[l].distance;
        // The distance strategy compares squared distances.
        usage.value = strategy->transformUserValue(usage.userValue);
        mesh._setLodUsage(l, usage);
        // The submesh takes ownership of each released IndexData.
        for (unsigned short s = 0; s < mesh.getNumSubMeshes(); ++s)
            mesh._setSubMeshLodFaceList(s, l, made[l][s].release());
    }
    // Comes last, since edge lists are built for the registered levels too.
    if (edgeLists)
        mesh.buildEdgeList();
    return true;
}
