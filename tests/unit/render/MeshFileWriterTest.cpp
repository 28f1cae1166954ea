// The mesh file writer against Ogre's own serializer: the same bytes, whatever the mesh holds.
#include "importer/lod/OgreLodInput.h"
#include "importer/lod/OgreLodLevels.h"
#include "platform/render/ByteVectorDataStream.h"
#include "platform/render/MeshFileWriter.h"
#include "platform/render/OgreAssetSupport.h"
#include "platform/render/OgreMeshAsset.h"
#include "tests/support/OgreTestSupport.h"

#include <OgreException.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMeshSerializer.h>
#include <OgreSkeleton.h>
#include <OgreSubMesh.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace
{
// MakeMesh raises this before each use, so every mesh and skeleton gets a name of its own; Ogre's
// resource managers look resources up by name.
int counter = 0;

// What one submesh of a test mesh holds.
struct SubMeshShape
{
    // Also the number of indices, since FillSubMesh writes one index for each vertex.
    unsigned vertices;
    bool wideIndices;
    unsigned bonesPerVertex; // 0: no assignments
    const char* material;
};

// Vertex data of its own with positions, a triangle list over the vertices and, per vertex,
// assignments to bonesPerVertex bones, compiled as the importer does.
void FillSubMesh(Ogre::SubMesh* subMesh, const SubMeshShape& shape)
{
    auto& buffers = Ogre::HardwareBufferManager::getSingleton();
    subMesh->useSharedVertices = false;
    subMesh->vertexData = new Ogre::VertexData();
    subMesh->vertexData->vertexCount = shape.vertices;
    subMesh->vertexData->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    // The stride of 12 bytes is three 4-byte floats, which is the whole of the one VET_FLOAT3
    // element declared at offset 0. Declaration, stride and the size of positions have to change
    // together.
    auto vertices = buffers.createVertexBuffer(12, shape.vertices, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    // The values run through 0, 0.5, ... 3 and start again, so every coordinate lies within the
    // box from 0 to 3 that MakeMesh sets as the bounds.
    std::vector<float> positions(3 * shape.vertices);
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = 0.5f * static_cast<float>(i % 7);
    vertices->writeData(0, vertices->getSizeInBytes(), positions.data());
    subMesh->vertexData->vertexBufferBinding->setBinding(0, vertices);
    const auto type = shape.wideIndices ? Ogre::HardwareIndexBuffer::IT_32BIT : Ogre::HardwareIndexBuffer::IT_16BIT;
    auto indices = buffers.createIndexBuffer(type, shape.vertices, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    // Both widths are filled and the write below picks the one that fits the buffer.
    // getSizeInBytes() is 4 bytes an index for wide and 2 for narrow, so the chosen array holds
    // exactly what is copied.
    std::vector<Ogre::uint32> wide(shape.vertices);
    std::vector<Ogre::uint16> narrow(shape.vertices);
    for (unsigned v = 0; v < shape.vertices; ++v)
    {
        // Indices count down, so 4 vertices give 3, 2, 1, 0. Narrow indices hold these values
        // unchanged up to 65536 vertices.
        wide[v] = shape.vertices - 1 - v;
        narrow[v] = static_cast<Ogre::uint16>(wide[v]);
    }
    indices->writeData(0, indices->getSizeInBytes(), shape.wideIndices ? static_cast<void*>(wide.data()) : narrow.data());
    subMesh->indexData->indexBuffer = indices;
    subMesh->indexData->indexCount = shape.vertices;
    subMesh->setMaterialName(shape.material);
    // Bones wrap round at 3, the number of bones MakeMesh creates. With four bones a vertex,
    // vertex 0 gets bones 0, 1, 2 and 0 with weights 0.25, 1.25, 2.25 and 3.25, so a bone may
    // repeat and the weights do not add up to one before compiling.
    for (unsigned v = 0; v < shape.vertices; ++v)
        for (unsigned short b = 0; b < shape.bonesPerVertex; ++b)
            subMesh->addBoneAssignment(Ogre::VertexBoneAssignment{v, static_cast<unsigned short>((v + b) % 3), 0.25f + b});
    // Compiling adds blend indices and weights to the submesh's vertex data, so it has to come
    // after the declaration, buffer and assignments are in place.
    if (shape.bonesPerVertex > 0)
        subMesh->_compileBoneAssignments();
}

// Builds the mesh by hand in memory, with submeshes named "part0", "part1" and so on in the order
// of shapes. Without a skeleton the assignments stay, but the mesh has no skeleton link.
Ogre::MeshPtr MakeMesh(const std::vector<SubMeshShape>& shapes, bool withSkeleton)
{
    // Ogre has to run before anything else here, as FillSubMesh takes the hardware buffer manager
    // singleton.
    EnsureOgreStarted();
    const std::string id = std::to_string(++counter);
    Ogre::MeshPtr mesh = OgreAssetSupport::NewManualMesh("writer" + id + ".mesh");
    for (size_t i = 0; i < shapes.size(); ++i)
        FillSubMesh(mesh->createSubMesh("part" + std::to_string(i)), shapes[i]);
    // Set by hand because nothing here computes bounds from the vertices, and Ogre will not export
    // a mesh whose bounds are undefined.
    mesh->_setBounds(Ogre::AxisAlignedBox(0, 0, 0, 3, 3, 3));
    if (withSkeleton)
    {
        Ogre::SkeletonPtr skeleton = OgreAssetSupport::NewManualSkeleton("writer" + id + ".skeleton");
        for (unsigned short b = 0; b < 3; ++b)
            skeleton->createBone("bone" + std::to_string(b), b);
        mesh->_notifySkeleton(skeleton);
    }
    return mesh;
}

// The reference result that the writer is compared with. The string is built from pointer and size
// because the data may contain zero bytes.
std::string OgreBytes(const Ogre::MeshPtr& mesh)
{
    auto stream = std::make_shared<ByteVectorDataStream>();
    Ogre::MeshSerializer().exportMesh(mesh.get(), stream);
    return std::string(reinterpret_cast<const char*>(stream->Data()), stream->size());
}

// What the writer appends to a stream that holds before already.
std::string WriterBytes(const Ogre::MeshPtr& mesh, const std::string& before = std::string())
{
    auto stream = std::make_shared<ByteVectorDataStream>();
    // A non-empty prefix moves the start of the mesh away from offset 0, which shows that the
    // writer neither overwrites earlier data nor depends on absolute positions.
    stream->write(before.data(), before.size());
    MeshFileWriter::Export(*mesh, stream);
    return std::string(reinterpret_cast<const char*>(stream->Data()), stream->size());
}

// The bytes of a mesh asset holding mesh, as the plug-in serializes it.
std::string AssetBytes(const Ogre::MeshPtr& mesh)
{
    OgreMeshAsset asset(nullptr, "OgreMesh", "generated://writer.mesh");
    asset.ogreMesh = mesh;
    const QByteArray bytes = asset.RawData();
    return bytes.toStdString();
}

// Every submesh's assignments in list order.
using Assignment = std::tuple<size_t, unsigned, unsigned short, float>;
// Keeps the map key as well as the assignment and compares weights exactly, so a lost, changed or
// reordered entry makes two snapshots differ.
std::vector<std::vector<Assignment>> Assignments(const Ogre::MeshPtr& mesh)
{
    std::vector<std::vector<Assignment>> lists;
    for (const Ogre::SubMesh* subMesh : mesh->getSubMeshes())
    {
        lists.emplace_back();
        for (const auto& entry : subMesh->getBoneAssignments())
            lists.back().emplace_back(entry.first, entry.second.vertexIndex, entry.second.boneIndex, entry.second.weight);
    }
    return lists;
}
} // namespace

TEST(MeshFileWriterTest, WritesTheBytesOfOgresSerializer)
{
    struct Case
    {
        const char* name;
        std::vector<SubMeshShape> shapes;
        bool withSkeleton;
    };
    // The second case puts a submesh without assignments between two with them, so assignments
    // written to the wrong submesh would show. The last case covers a mesh with nothing to insert.
    const Case cases[] = {
        {"one skinned submesh with 32-bit indices", {{200, true, 2, "skin"}}, true},
        {"skinned submeshes around one without assignments",
         {{30, false, 4, "a"}, {12, false, 0, "b"}, {50, true, 1, "a"}},
         true},
        {"assignments beyond four a vertex", {{20, false, 6, "many"}}, true},
        {"assignments without a skeleton link", {{9, false, 2, "loose"}}, false},
        {"no assignments at all", {{9, false, 0, "plain"}, {3, true, 0, "plain"}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Ogre::MeshPtr mesh = MakeMesh(c.shapes, c.withSkeleton);
        // Taken before the first export, so the comparison at the end covers all the exports in
        // between: Ogre's, the two by the writer and the asset's.
        const auto before = Assignments(mesh);
        const std::string expected = OgreBytes(mesh);
        EXPECT_EQ(WriterBytes(mesh), expected);
        EXPECT_EQ(WriterBytes(mesh, "written before"), "written before" + expected);
        EXPECT_EQ(AssetBytes(mesh), expected);
        EXPECT_EQ(Assignments(mesh), before);
    }
}

// Generated levels of detail are chunks of the mesh after its submeshes: the writer writes them
// as Ogre does beside the assignments it inserts, and the mesh asset reads them back with the
// values the distance strategy compares (each distance squared), so that they switch.
TEST(MeshFileWriterTest, LevelsOfDetailAreWrittenAsOgreWritesThemAndReadBack)
{
    const Ogre::MeshPtr mesh = MakeMesh({{30, false, 4, "a"}, {12, true, 2, "b"}}, true);
    LodResult levels;
    // Level 0 is the full mesh, and levels 1 and 2 are the reduced ones that get a distance below.
    levels.levels.resize(3);
    for (size_t l = 0; l < levels.levels.size(); ++l)
        for (const Ogre::SubMesh* subMesh : mesh->getSubMeshes())
        {
            std::vector<std::uint32_t> indices = OgreLodInput::Indices(*subMesh->indexData);
            // Halves the list once per level: the submesh with 30 indices gets 30, 15 and 7, the
            // one with 12 gets 12, 6 and 3. Different lengths keep the levels apart when they are
            // read back.
            indices.resize(indices.size() >> l);
            levels.levels[l].indices.push_back(indices);
        }
    levels.levels[1].distance = 5;
    levels.levels[2].distance = 12;
    ASSERT_TRUE(OgreLodLevels::Apply(levels, *mesh));
    const std::string bytes = WriterBytes(mesh);
    EXPECT_EQ(bytes, OgreBytes(mesh));

    OgreMeshAsset asset(nullptr, "OgreMesh", "generated://levels.mesh");
    ASSERT_TRUE(asset.LoadFromFileData(reinterpret_cast<const u8*>(bytes.data()), bytes.size()));
    const Ogre::MeshPtr& read = asset.ogreMesh;
    // Ogre's count includes the full mesh, hence 3 for two reduced levels.
    ASSERT_EQ(read->getNumLodLevels(), 3u);
    EXPECT_EQ(Assignments(read), Assignments(mesh));
    for (unsigned short l = 1; l < 3; ++l)
    {
        const float distance = levels.levels[l].distance;
        EXPECT_FLOAT_EQ(read->getLodLevel(l).value, distance * distance);
        // Distances 5 and 12 become the values 25 and 144. The lookup takes a squared value too,
        // and the factor 1.01 puts it just past the threshold: 25.25 has to choose level 1 and
        // 145.44 level 2.
        EXPECT_EQ(read->getLodIndex(distance * distance * 1.01f), l);
        // mLodFaceList holds the reduced levels only, so level l is found at l - 1.
        for (unsigned short s = 0; s < 2; ++s)
            EXPECT_EQ(OgreLodInput::Indices(*read->getSubMesh(s)->mLodFaceList[l - 1]), levels.levels[l].indices[s]);
    }
}

TEST(MeshFileWriterTest, MeshesLaidOutOtherwiseAreWrittenByOgreWhole)
{
    // Ogre writes shared-vertex assignments in the mesh chunk and texture aliases behind a
    // submesh's assignments.
    const Ogre::MeshPtr shared = MakeMesh({{6, false, 2, "s"}}, true);
    // The submesh goes on using its own vertices; the clone only gives the mesh shared vertex data
    // for the assignment added next.
    shared->sharedVertexData = shared->getSubMesh(0)->vertexData->clone();
    shared->addBoneAssignment(Ogre::VertexBoneAssignment{1, 2, 1.0f});
    const Ogre::MeshPtr aliased = MakeMesh({{6, false, 2, "s"}}, true);
    aliased->getSubMesh(0)->addTextureAlias("diffuse", "skin.png");
    for (const Ogre::MeshPtr& mesh : {shared, aliased})
    {
        EXPECT_EQ(WriterBytes(mesh), OgreBytes(mesh));
        // Repeated behind a prefix, because this path too has to append to what the stream holds.
        EXPECT_EQ(WriterBytes(mesh, "written before"), "written before" + OgreBytes(mesh));
    }
}

TEST(MeshFileWriterTest, AFailedExportLeavesTheAssignmentsInTheMesh)
{
    // Two submeshes with 20 and 4 assignments, so that restoring only one of them after the
    // exception would be noticed.
    const Ogre::MeshPtr mesh = MakeMesh({{10, false, 2, "skin"}, {4, false, 1, "skin"}}, true);
    mesh->_setBounds(Ogre::AxisAlignedBox::BOX_NULL); // Ogre refuses to write undefined bounds
    const auto before = Assignments(mesh);
    EXPECT_THROW(WriterBytes(mesh), Ogre::Exception);
    EXPECT_EQ(Assignments(mesh), before);
}
