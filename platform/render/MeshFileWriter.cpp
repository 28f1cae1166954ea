#include "platform/render/MeshFileWriter.h"

#include "platform/render/ByteVectorDataStream.h"

#include <OgreMeshFileFormat.h>
#include <OgreMeshSerializer.h>
#include <OgreSubMesh.h>

#include <cstring>
#include <limits>
#include <memory>

namespace
{
using AssignmentList = Ogre::SubMesh::VertexBoneAssignmentList;

// A chunk starts with its id and its size, the header included.
const size_t chunkHeaderSize = sizeof(u16) + sizeof(u32);
// A bone assignment's chunk: the header, the vertex index, the bone index and the weight.
const size_t assignmentChunkSize = chunkHeaderSize + sizeof(u32) + sizeof(u16) + sizeof(float);

// Ogre hands out only a view of a submesh's list; it is swapped, never changed.
AssignmentList& ListOf(Ogre::SubMesh& subMesh)
{
    return const_cast<AssignmentList&>(subMesh.getBoneAssignments());
}

// The submeshes' assignment lists, taken out of the mesh for as long as this lives.
class TakenAssignments
{
public:
    explicit TakenAssignments(Ogre::Mesh& owner) :
        mesh(owner),
        lists(owner.getNumSubMeshes())
    {
        Swap();
    }
    ~TakenAssignments() { Swap(); }

    TakenAssignments(const TakenAssignments&) = delete;
    TakenAssignments& operator=(const TakenAssignments&) = delete;

    const std::vector<AssignmentList>& Lists() const { return lists; }

private:
    void Swap()
    {
        for (unsigned short i = 0; i < lists.size(); ++i)
            std::swap(lists[i], ListOf(*mesh.getSubMesh(i)));
    }

    Ogre::Mesh& mesh;
    std::vector<AssignmentList> lists;
};

// Reads values and lines of the serialized bytes; a read past the end fails it for good.
class Reader
{
public:
    Reader(const u8* data, size_t end, size_t from) :
        bytes(data),
        size(end),
        at(from)
    {
    }

    template <typename T>
    T Read()
    {
        T value{};
        if (!Skip(sizeof(T)))
            return value;
        std::memcpy(&value, bytes + at - sizeof(T), sizeof(T));
        return value;
    }
    bool Skip(size_t count)
    {
        failed = failed || count > size - at;
        if (!failed)
            at += count;
        return !failed;
    }
    // Past the next newline (Ogre ends each string with one).
    bool SkipLine()
    {
        const void* newline = failed ? nullptr : std::memchr(bytes + at, '\n', size - at);
        failed = !newline;
        return !failed && Skip(static_cast<const u8*>(newline) - (bytes + at) + 1);
    }
    bool Failed() const { return failed; }
    size_t At() const { return at; }

private:
    const u8* bytes;
    size_t size;
    size_t at;
    bool failed = false;
};

template <typename T>
void Put(u8*& out, T value)
{
    std::memcpy(out, &value, sizeof(T));
    out += sizeof(T);
}

// Grows the size of the chunk whose header starts at header by grown bytes.
void GrowChunk(u8* header, u32 size, size_t grown)
{
    u8* at = header + sizeof(u16);
    Put<u32>(at, static_cast<u32>(size + grown));
}
} // namespace

void MeshFileWriter::Export(Ogre::Mesh& mesh, const std::shared_ptr<ByteVectorDataStream>& stream)
{
    const size_t base = stream->size();
    stream->seek(base);
    if (CanAddAssignments(mesh))
    {
        TakenAssignments taken(mesh);
        const size_t added = AssignmentBytes(taken.Lists());
        stream->KeepRoom(added);
        Ogre::MeshSerializer().exportMesh(&mesh, stream);
        stream->KeepRoom(0);
        const std::vector<Chunk> chunks =
            FindChunks(stream->Data() + base, stream->size() - base, taken.Lists().size());
        if (!chunks.empty() && InsertAssignments(*stream, base, added, chunks, taken.Lists()))
            return;
        // Laid out otherwise: Ogre writes it whole, with its assignments back.
        stream->Resize(base);
    }
    Ogre::MeshSerializer().exportMesh(&mesh, stream);
}

bool MeshFileWriter::CanAddAssignments(const Ogre::Mesh& mesh)
{
    if (!mesh.getBoneAssignments().empty())
        return false;
    bool any = false;
    for (const Ogre::SubMesh* subMesh : mesh.getSubMeshes())
    {
        if (subMesh->hasTextureAliases())
            return false;
        any = any || !subMesh->getBoneAssignments().empty();
    }
    return any;
}

std::vector<MeshFileWriter::Chunk> MeshFileWriter::FindChunks(const u8* bytes, size_t size, size_t subMeshes)
{
    Reader reader(bytes, size, 0);
    if (reader.Read<u16>() != Ogre::M_HEADER || !reader.SkipLine())
        return {};
    const size_t meshAt = reader.At();
    if (reader.Read<u16>() != Ogre::M_MESH)
        return {};
    std::vector<Chunk> chunks{{meshAt, reader.Read<u32>()}};
    // The mesh chunk is the file's last; it starts with the skeletally-animated flag.
    if (reader.Failed() || chunks[0].size != size - meshAt || !reader.Skip(sizeof(u8)))
        return {};
    while (reader.At() < size)
    {
        const size_t at = reader.At();
        const u16 id = reader.Read<u16>();
        const u32 chunkSize = reader.Read<u32>();
        if (reader.Failed() || chunkSize < chunkHeaderSize || !reader.Skip(chunkSize - chunkHeaderSize))
            return {};
        if (id != Ogre::M_SUBMESH)
            continue;
        chunks.push_back({at, chunkSize});
        if (!HoldsOnlyGeometry(bytes, chunks.back()))
            return {};
    }
    return chunks.size() == subMeshes + 1 ? chunks : std::vector<Chunk>();
}

bool MeshFileWriter::HoldsOnlyGeometry(const u8* bytes, const Chunk& subMesh)
{
    const size_t end = subMesh.at + subMesh.size;
    Reader reader(bytes, end, subMesh.at + chunkHeaderSize);
    // The material name, whether the vertices are shared, the index count, the index width, the indices.
    reader.SkipLine();
    reader.Skip(sizeof(u8));
    const u32 indices = reader.Read<u32>();
    const bool wide = reader.Read<u8>() != 0;
    reader.Skip(static_cast<size_t>(indices) * (wide ? sizeof(u32) : sizeof(u16)));
    while (!reader.Failed() && reader.At() < end)
    {
        const u16 id = reader.Read<u16>();
        const u32 size = reader.Read<u32>();
        if (reader.Failed() || (id != Ogre::M_GEOMETRY && id != Ogre::M_SUBMESH_OPERATION) ||
            size < chunkHeaderSize || !reader.Skip(size - chunkHeaderSize))
            return false;
    }
    return !reader.Failed();
}

size_t MeshFileWriter::AssignmentBytes(const std::vector<AssignmentList>& lists)
{
    size_t bytes = 0;
    for (const AssignmentList& list : lists)
        bytes += list.size() * assignmentChunkSize;
    return bytes;
}

bool MeshFileWriter::InsertAssignments(ByteVectorDataStream& stream, size_t base, size_t added,
                                       const std::vector<Chunk>& chunks, const std::vector<AssignmentList>& lists)
{
    // Every chunk size grows by what it comes to hold, the mesh chunk's by all of it.
    if (added > std::numeric_limits<u32>::max() - chunks[0].size)
        return false;
    const size_t end = stream.size();
    stream.Resize(end + added);
    u8* bytes = stream.Data() + base;
    GrowChunk(bytes + chunks[0].at, chunks[0].size, added);
    for (size_t i = 0; i < lists.size(); ++i)
        GrowChunk(bytes + chunks[i + 1].at, chunks[i + 1].size, lists[i].size() * assignmentChunkSize);
    // From the last submesh on, what follows its chunk moves back by the assignments inserted
    // up to there, and its assignments go into the gap.
    size_t tail = end - base;
    size_t shift = added;
    for (size_t i = lists.size(); i-- > 0;)
    {
        const size_t subMeshEnd = chunks[i + 1].at + chunks[i + 1].size;
        std::memmove(bytes + subMeshEnd + shift, bytes + subMeshEnd, tail - subMeshEnd);
        shift -= lists[i].size() * assignmentChunkSize;
        u8* to = bytes + subMeshEnd + shift;
        for (const auto& entry : lists[i])
        {
            Put<u16>(to, Ogre::M_SUBMESH_BONE_ASSIGNMENT);
            Put<u32>(to, static_cast<u32>(assignmentChunkSize));
            Put<u32>(to, entry.second.vertexIndex);
            Put<u16>(to, entry.second.boneIndex);
            Put<float>(to, entry.second.weight);
        }
        tail = subMeshEnd;
    }
    return true;
}
