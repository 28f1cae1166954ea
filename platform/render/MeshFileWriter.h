#pragma once

#include "framework/CoreTypes.h"

#include <OgreMesh.h>
#include <OgreSubMesh.h>

#include <memory>
#include <vector>

class ByteVectorDataStream;

// Serializes a mesh into memory byte for byte as Ogre's MeshSerializer does (its latest format,
// native byte order), in a fraction of its time for a mesh with many bone assignments: Ogre
// 1.12's MeshSerializerImpl walks each submesh's assignment tree three times (sizes and
// writeSubMesh) and makes five stream calls per assignment (writeSubMeshBoneAssignment).
// Here Ogre serializes the mesh without them, and their chunks are inserted into those bytes in
// place at the end of each submesh's chunk, where Ogre puts them, with the chunk sizes grown to
// match. The mesh asset's bytes and the program's mesh files both come from here.
class MeshFileWriter
{
public:
    // Appends mesh's bytes to stream; throws what Ogre's serializer throws. The mesh is left as it was.
    static void Export(Ogre::Mesh& mesh, const std::shared_ptr<ByteVectorDataStream>& stream);

private:
    // Where a submesh's chunk lies in the bytes Ogre wrote without assignments.
    struct Chunk
    {
        size_t at;
        u32 size;
    };

    // True when Ogre would write the mesh's assignments only inside its submeshes' chunks, at
    // their ends (no shared-vertex assignments, no texture aliases), and some submesh has any.
    static bool CanAddAssignments(const Ogre::Mesh& mesh);
    // The mesh chunk (first) and the submesh chunks of bytes in order; empty when the bytes
    // are not laid out as this writer expects (then Ogre writes the whole file).
    static std::vector<Chunk> FindChunks(const u8* bytes, size_t size, size_t subMeshes);
    // True when the submesh chunk holds nothing after its indices but geometry and operation chunks.
    static bool HoldsOnlyGeometry(const u8* bytes, const Chunk& subMesh);
    // The bytes the assignment chunks of lists take.
    static size_t AssignmentBytes(const std::vector<Ogre::SubMesh::VertexBoneAssignmentList>& lists);
    // Inserts the assignment chunks of lists[i] at the end of the i-th submesh chunk of the mesh
    // written from base on, growing stream by added bytes (kept room); false (with nothing
    // changed) when a chunk size would overflow.
    static bool InsertAssignments(ByteVectorDataStream& stream, size_t base, size_t added,
                                  const std::vector<Chunk>& chunks,
                                  const std::vector<Ogre::SubMesh::VertexBoneAssignmentList>& lists);
};
