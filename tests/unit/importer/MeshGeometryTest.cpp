/*
 * Checks how ConvertMeshGeometry turns an Assimp mesh into an Ogre submesh: the vertex layout, the
 * index width, the bounding box and the bone assignments. Source meshes come from fixture files or
 * are built by hand with MakeMesh, MakeBone and GiveBones. The fixture's Convert passes them to
 * the importer and keeps the resulting Ogre mesh alive while the test reads its buffers back. The
 * importer, the box and the mesh are fixture members, so a test that needs a skeleton, named bones
 * or a starting box must set them before it converts.
 */
#include "importer/VelquorVadaRuravIzizod.h"
#include "platform/render/OgreAssetSupport.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/unit/importer/ModelTestSupport.h"

#include <OgreBone.h>
#include <OgreException.h>
#include <OgreHardwareIndexBuffer.h>
#include <OgreSkeletonManager.h>
#include <OgreSubMesh.h>
#include <OgreVertexIndexData.h>

#include <assimp/scene.h>
#include <gtest/gtest.h>

namespace
{
// A triangle list mesh over count vertices laid out on the x axis.
std::unique_ptr<aiMesh> MakeMesh(const char* name, unsigned count, unsigned faces)
{
    // Arrays are allocated with new[] because aiMesh and aiFace free them in their destructors;
    // the unique_ptr therefore releases everything, including bones attached later.
    auto mesh = std::make_unique<aiMesh>();
    mesh->mName = name;
    mesh->mNumVertices = count;
    mesh->mVertices = new aiVector3D[count];
    for (unsigned v = 0; v < count; ++v)
        mesh->mVertices[v] = aiVector3D(static_cast<float>(v), 1.0f, -2.0f);
    mesh->mNumFaces = faces;
    mesh->mFaces = new aiFace[faces];
    for (unsigned f = 0; f < faces; ++f)
    {
        mesh->mFaces[f].mNumIndices = 3;
        // Indices run on from face to face and wrap at count, so 4 vertices and 3 faces give 0 1
        // 2, 3 0 1, 2 3 0. The count must not be zero when there are faces, as it is the divisor.
        mesh->mFaces[f].mIndices = new unsigned[3]{(f * 3) % count, (f * 3 + 1) % count, (f * 3 + 2) % count};
    }
    return mesh;
}

// The caller gets a raw pointer and has to pass it to GiveBones, after which the mesh owns it. The
// weights are copied as given, with no check of vertex ids, so tests can supply ids the mesh does
// not have.
aiBone* MakeBone(const char* name, std::vector<aiVertexWeight> weights)
{
    auto* bone = new aiBone;
    bone->mName = name;
    bone->mNumWeights = static_cast<unsigned>(weights.size());
    bone->mWeights = new aiVertexWeight[weights.size()];
    std::copy(weights.begin(), weights.end(), bone->mWeights);
    return bone;
}

// Copies the pointers only and hands the bones over to the mesh, which deletes them. A null entry
// is allowed, since deleting null does nothing. Call it once per mesh: a second call would leak
// the first array.
void GiveBones(aiMesh* mesh, std::vector<aiBone*> bones)
{
    mesh->mNumBones = static_cast<unsigned>(bones.size());
    mesh->mBones = new aiBone*[bones.size()];
    std::copy(bones.begin(), bones.end(), mesh->mBones);
}

struct ElementExpectation
{
    Ogre::VertexElementSemantic semantic;
    unsigned short index;
    unsigned short source;
    size_t offset;
    Ogre::VertexElementType type;
};

// Compares the declaration with the expected elements in order, so the sequence in which elements
// were added matters as well as their contents.
void ExpectLayout(const Ogre::VertexData* data, const std::vector<ElementExpectation>& expected)
{
    const auto& elements = data->vertexDeclaration->getElements();
    // Stops the walk below from running past the end of the shorter list. A fatal assertion in a
    // helper leaves only the helper; the calling test goes on.
    ASSERT_EQ(elements.size(), expected.size());
    auto element = elements.begin();
    for (const ElementExpectation& e : expected)
    {
        // The trace shows the component count of the expected type, for example 3 for VET_FLOAT3,
        // so several elements can print the same value.
        SCOPED_TRACE(Ogre::VertexElement::getTypeCount(e.type));
        EXPECT_EQ(element->getSemantic(), e.semantic);
        EXPECT_EQ(element->getIndex(), e.index);
        EXPECT_EQ(element->getSource(), e.source);
        EXPECT_EQ(element->getOffset(), e.offset);
        EXPECT_EQ(element->getType(), e.type);
        ++element;
    }
}

class MeshGeometryTest : public ::testing::Test
{
protected:
    // GoogleTest calls this after the fixture's members are constructed, so their initialisers
    // cannot count on Ogre having been started here.
    void SetUp() override { EnsureOgreStarted(); }

    // Converts the mesh into a new submesh.
    Ogre::SubMesh* Convert(const aiMesh* source)
    {
        // The submesh belongs to this mesh, so the member has to hold it after the return. Another
        // call replaces the mesh; don't use an earlier submesh pointer after that. The box is not
        // reset between calls.
        mesh = CreateTestMesh();
        Ogre::SubMesh* subMesh = mesh->createSubMesh();
        importer.ConvertMeshGeometry(bounds, source, subMesh);
        return subMesh;
    }

    VelquorVadaRuravIzizod importer{nullptr};
    Ogre::AxisAlignedBox bounds;
    Ogre::MeshPtr mesh;
};
} // namespace

TEST_F(MeshGeometryTest, TwoUvSetsOneOfThreeComponentsAndTangentsShareSourceOne)
{
    AssimpModel model(FixturePath("uv_sets_tangents.dae"));
    ASSERT_TRUE(model.Scene());
    Ogre::SubMesh* subMesh = Convert(model.Scene()->mMeshes[0]);

    const Ogre::VertexData* data = subMesh->vertexData;
    EXPECT_FALSE(subMesh->useSharedVertices);
    EXPECT_EQ(data->vertexStart, 0u);
    EXPECT_EQ(data->vertexCount, 4u);
    // Offsets restart at 0 in each source. In source 1 the two-float set takes 8 bytes and the
    // three-float set 12, which puts the tangent at 20 and the binormal at 32, for a vertex size
    // of 44.
    ExpectLayout(data, {{Ogre::VES_POSITION, 0, 0, 0, Ogre::VET_FLOAT3},
                        {Ogre::VES_NORMAL, 0, 0, 12, Ogre::VET_FLOAT3},
                        {Ogre::VES_TEXTURE_COORDINATES, 0, 1, 0, Ogre::VET_FLOAT2},
                        {Ogre::VES_TEXTURE_COORDINATES, 1, 1, 8, Ogre::VET_FLOAT3},
                        {Ogre::VES_TANGENT, 0, 1, 20, Ogre::VET_FLOAT3},
                        {Ogre::VES_BINORMAL, 0, 1, 32, Ogre::VET_FLOAT3}});
    EXPECT_EQ(data->vertexDeclaration->getVertexSize(0), 24u);
    EXPECT_EQ(data->vertexDeclaration->getVertexSize(1), 44u);
    EXPECT_EQ(data->vertexBufferBinding->getBuffer(0)->getUsage(), Ogre::HardwareBuffer::HBU_DYNAMIC);
    EXPECT_EQ(data->vertexBufferBinding->getBuffer(1)->getUsage(), Ogre::HardwareBuffer::HBU_DYNAMIC);

    // The corner at (1, 0, 0), with Assimp's flipped v.
    const long corner = FindVertex(data, 1, 0, 0);
    // Vertices are looked up by position, so the test does not depend on the order the loader
    // gives them. The assertion ends the test before a negative result is used as an index.
    ASSERT_GE(corner, 0);
    EXPECT_EQ(ReadVertexFloats(data, Ogre::VES_NORMAL, 0, corner), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(ReadVertexFloats(data, Ogre::VES_TEXTURE_COORDINATES, 0, corner), (std::vector<float>{1, 1}));
    EXPECT_EQ(ReadVertexFloats(data, Ogre::VES_TEXTURE_COORDINATES, 1, corner), (std::vector<float>{0.5f, 1, 0.5f}));
    EXPECT_EQ(ReadVertexFloats(data, Ogre::VES_TANGENT, 0, corner), (std::vector<float>{0.8f, 0.6f, 0}));
    // The binormal equals the normal crossed with the tangent: (0, 0, 1) x (0.8, 0.6, 0) = (-0.6,
    // 0.8, 0).
    EXPECT_EQ(ReadVertexFloats(data, Ogre::VES_BINORMAL, 0, corner), (std::vector<float>{-0.6f, 0.8f, 0}));

    EXPECT_EQ(subMesh->indexData->indexStart, 0u);
    EXPECT_EQ(subMesh->indexData->indexCount, 6u);
    EXPECT_EQ(subMesh->indexData->indexBuffer->getType(), Ogre::HardwareIndexBuffer::IT_16BIT);
    EXPECT_EQ(bounds.getMinimum(), Ogre::Vector3(0, 0, 0));
    EXPECT_EQ(bounds.getMaximum(), Ogre::Vector3(1, 1, 0));
}

TEST_F(MeshGeometryTest, VertexColoursMoveIntoSourceOneAndArePackedAbgrWithoutRenderSystem)
{
    AssimpModel model(FixturePath("vertex_coloured.dae"));
    ASSERT_TRUE(model.Scene());
    Ogre::SubMesh* subMesh = Convert(model.Scene()->mMeshes[0]);

    const Ogre::VertexData* data = subMesh->vertexData;
    ExpectLayout(data, {{Ogre::VES_POSITION, 0, 0, 0, Ogre::VET_FLOAT3},
                        {Ogre::VES_NORMAL, 0, 0, 12, Ogre::VET_FLOAT3},
                        {Ogre::VES_DIFFUSE, 0, 1, 0, Ogre::VET_COLOUR_ABGR}});
    EXPECT_EQ(data->vertexBufferBinding->getBufferCount(), 2u);
    EXPECT_EQ(data->vertexBufferBinding->getBuffer(1)->getUsage(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    EXPECT_EQ(data->vertexBufferBinding->getBuffer(1)->getVertexSize(), 4u);

    // Alpha 0.5 packs to 127; ABGR keeps alpha in the high byte and red in the low one.
    const struct
    {
        float x, y;
        Ogre::uint32 packed;
    } corners[] = {{0, 0, 0x7F0000FFu}, {2, 0, 0x7F00FF00u}, {0, 3, 0x7FFF0000u}};
    for (const auto& corner : corners)
    {
        const long v = FindVertex(data, corner.x, corner.y, 0);
        ASSERT_GE(v, 0);
        EXPECT_EQ(ReadVertexPacked(data, Ogre::VES_DIFFUSE, v), corner.packed) << corner.x << "," << corner.y;
    }
    EXPECT_EQ(bounds.getMaximum(), Ogre::Vector3(2, 3, 0));
}

TEST_F(MeshGeometryTest, MeshWithoutNormalsGetsZeroNormalsAndGrowsTheGivenBox)
{
    auto source = MakeMesh("bare", 4, 3);
    // The vertices span (0, 1, -2) to (3, 1, -2). The minimum must stay at -5 and the maximum z at
    // 0, which shows that the box is merged with the mesh's extent and not replaced by it.
    bounds = Ogre::AxisAlignedBox(Ogre::Vector3(-5, -5, -5), Ogre::Vector3(0, 0, 0));
    Ogre::SubMesh* subMesh = Convert(source.get());

    const Ogre::VertexData* data = subMesh->vertexData;
    ExpectLayout(data, {{Ogre::VES_POSITION, 0, 0, 0, Ogre::VET_FLOAT3},
                        {Ogre::VES_NORMAL, 0, 0, 12, Ogre::VET_FLOAT3}});
    EXPECT_EQ(data->vertexBufferBinding->getBufferCount(), 1u);
    for (size_t v = 0; v < 4; ++v)
        EXPECT_EQ(ReadVertexFloats(data, Ogre::VES_NORMAL, 0, v), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(ReadVertexFloats(data, Ogre::VES_POSITION, 0, 3), (std::vector<float>{3, 1, -2}));

    EXPECT_EQ(subMesh->indexData->indexCount, 9u);
    // Nine indices of two bytes each.
    EXPECT_EQ(subMesh->indexData->indexBuffer->getSizeInBytes(), 18u);
    EXPECT_EQ(ReadIndices(subMesh->indexData), (std::vector<Ogre::uint32>{0, 1, 2, 3, 0, 1, 2, 3, 0}));
    EXPECT_EQ(bounds.getMinimum(), Ogre::Vector3(-5, -5, -5));
    EXPECT_EQ(bounds.getMaximum(), Ogre::Vector3(3, 1, 0));
    EXPECT_TRUE(subMesh->getBoneAssignments().empty());
}

TEST_F(MeshGeometryTest, IndexWidthFollowsVertexCount)
{
    // The width switches on the vertex count, not on the largest index: with 65536 vertices the
    // last index, 65535, would still fit in 16 bits, yet 32-bit indices are expected.
    const struct
    {
        unsigned vertices;
        Ogre::HardwareIndexBuffer::IndexType type;
    } cases[] = {{65535, Ogre::HardwareIndexBuffer::IT_16BIT}, {65536, Ogre::HardwareIndexBuffer::IT_32BIT},
                 {70001, Ogre::HardwareIndexBuffer::IT_32BIT}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.vertices);
        auto source = MakeMesh("big", c.vertices, 2);
        // The last vertex must stay addressable.
        source->mFaces[1].mIndices[2] = c.vertices - 1;
        Ogre::SubMesh* subMesh = Convert(source.get());
        EXPECT_EQ(subMesh->indexData->indexBuffer->getType(), c.type);
        EXPECT_EQ(ReadIndices(subMesh->indexData).back(), c.vertices - 1);
    }
}

TEST_F(MeshGeometryTest, BoneWeightsBecomeAssignmentsAndOutOfRangeWeightsAreIgnored)
{
    // The name has to be unique because Ogre's resource managers reject a second resource of the
    // same name in a group, and several tests use this stem.
    importer.skeleton = OgreAssetSupport::NewManualSkeleton(UniqueOgreName("test.skeleton"));
    importer.skeleton->createBone("Hip", 0);
    importer.skeleton->createBone("Knee", 1);
    auto source = MakeMesh("leg", 3, 1);
    // The mesh has vertices 0 to 2, so ids 7 and 3 are out of range, the latter just past the end.
    // Knee comes before Hip here but has handle 1 in the skeleton, so the expected bone indices
    // tell skeleton handles from positions in the mesh. The null slot must be passed over.
    GiveBones(source.get(), {MakeBone("Knee", {{0, 0.25f}, {1, 1.0f}, {7, 1.0f}}), nullptr,
                             MakeBone("Hip", {{0, 0.75f}, {2, 1.0f}, {3, 0.5f}})});
    importer.bonesByName["Hip"] = source->mBones[2];
    importer.bonesByName["Knee"] = source->mBones[0];

    Ogre::SubMesh* subMesh = Convert(source.get());

    std::vector<std::tuple<unsigned, unsigned short, float>> assignments;
    for (const auto& entry : subMesh->getBoneAssignments())
        assignments.emplace_back(entry.second.vertexIndex, entry.second.boneIndex, entry.second.weight);
    // Sorting makes the comparison independent of the order within a vertex. The kept weights of
    // each vertex add up to 1, so the normalising in Ogre's compilation leaves them as written.
    std::sort(assignments.begin(), assignments.end());
    EXPECT_EQ(assignments, (std::vector<std::tuple<unsigned, unsigned short, float>>{
                               {0, 0, 0.75f}, {0, 1, 0.25f}, {1, 1, 1.0f}, {2, 0, 1.0f}}));
    // Compiling the assignments adds the blend elements.
    EXPECT_TRUE(subMesh->vertexData->vertexDeclaration->findElementBySemantic(Ogre::VES_BLEND_INDICES));
    EXPECT_TRUE(subMesh->vertexData->vertexDeclaration->findElementBySemantic(Ogre::VES_BLEND_WEIGHTS));
}

TEST_F(MeshGeometryTest, MeshWithoutBonesInSkinnedModelKeepsItsGeometry)
{
    // Posing gives such a mesh a bone; a mesh handed over without one is still written whole.
    aiBone bone;
    // Bones are known to the importer by name, while the mesh itself has none.
    importer.bonesByName["Hip"] = &bone;
    auto source = MakeMesh("Hat", 3, 1);

    Ogre::SubMesh* subMesh = Convert(source.get());

    EXPECT_FALSE(subMesh->useSharedVertices);
    ASSERT_TRUE(subMesh->vertexData);
    EXPECT_EQ(subMesh->vertexData->vertexCount, 3u);
    EXPECT_TRUE(subMesh->vertexData->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION));
    EXPECT_EQ(subMesh->indexData->indexCount, 3u);
    EXPECT_FALSE(bounds.isNull());
    EXPECT_TRUE(subMesh->getBoneAssignments().empty());
}

TEST_F(MeshGeometryTest, BoneMissingFromSkeletonRaisesOgreException)
{
    importer.skeleton = OgreAssetSupport::NewManualSkeleton(UniqueOgreName("test.skeleton"));
    importer.skeleton->createBone("Hip", 0);
    auto source = MakeMesh("tail", 3, 1);
    GiveBones(source.get(), {MakeBone("Tail", {{0, 1.0f}})});
    // The bone is known by name but absent from the skeleton, which holds only Hip.
    importer.bonesByName["Tail"] = source->mBones[0];

    // Created outside EXPECT_THROW, so an exception from creating the mesh cannot satisfy the
    // check.
    mesh = CreateTestMesh();
    EXPECT_THROW(importer.ConvertMeshGeometry(bounds, source.get(), mesh->createSubMesh()), Ogre::Exception);
}

TEST_F(MeshGeometryTest, AssignmentsKeepTheOrderOfAddingThemOneByOne)
{
    // Two bones' weights in vertex order over the same vertices, as a skinning tool writes them,
    // then weights backwards, and scattered in long jumps with a repeat: the order within a vertex
    // (the order of the bones) is what Ogre's compilation keeps and the file holds.
    const unsigned count = 40;
    std::vector<std::vector<aiVertexWeight>> weights(4);
    for (unsigned v = 0; v < count; ++v)
    {
        weights[0].push_back({v, 0.1f + v * 0.01f});
        weights[1].push_back({v, 0.2f});
        // 17 and 40 share no factor, so this reaches each vertex exactly once, in the order 0, 17,
        // 34, 11 and so on.
        weights[3].push_back({(v * 17) % count, 0.05f * (v % 3 + 1)});
    }
    for (unsigned v = 0; v < count; v += 3)
        weights[2].push_back({count - 1 - v, 0.3f});
    // Vertex 5 already has a Hand weight of 0.15 from the loop above. It is not among Arm's
    // vertices, which are multiples of 3, so even with this repeat it has four assignments, the
    // most Ogre keeps per vertex.
    weights[3].push_back({5, 0.02f});
    const char* names[] = {"Root", "Spine", "Arm", "Hand"};
    importer.skeleton = OgreAssetSupport::NewManualSkeleton(UniqueOgreName("test.skeleton"));
    std::vector<aiBone*> bones;
    for (unsigned short b = 0; b < 4; ++b)
    {
        importer.skeleton->createBone(names[b], b);
        bones.push_back(MakeBone(names[b], weights[b]));
    }
    auto source = MakeMesh("body", count, 2);
    GiveBones(source.get(), bones);
    // Only Root is entered by name, yet assignments are expected for all four bones.
    importer.bonesByName["Root"] = source->mBones[0];

    Ogre::SubMesh* subMesh = Convert(source.get());

    Ogre::MeshPtr reference = CreateTestMesh();
    Ogre::SubMesh* expected = reference->createSubMesh();
    expected->useSharedVertices = false;
    // Passing false shares the vertex buffers but gives the clone its own declaration and binding,
    // so compiling the reference leaves the converted submesh unchanged.
    expected->vertexData = subMesh->vertexData->clone(false);
    // Adding bone by bone sets the reference order: assignments are kept in a multimap keyed by
    // vertex, where equal keys stay in insertion order.
    for (unsigned short b = 0; b < 4; ++b)
        for (const aiVertexWeight& w : weights[b])
            expected->addBoneAssignment(Ogre::VertexBoneAssignment{w.mVertexId, b, w.mWeight});
    // Compilation also rescales weights to a sum of 1; vertex 0 starts with 0.1 + 0.2 + 0.3 + 0.05
    // = 0.65. The reference must go through it too before the weights can be compared.
    expected->_compileBoneAssignments();
    using Entry = std::tuple<size_t, unsigned, unsigned short, float>;
    // Left unsorted on purpose, since the order is what is being compared.
    auto entries = [](const Ogre::SubMesh* s) {
        std::vector<Entry> list;
        for (const auto& entry : s->getBoneAssignments())
            list.emplace_back(entry.first, entry.second.vertexIndex, entry.second.boneIndex, entry.second.weight);
        return list;
    };
    EXPECT_EQ(entries(subMesh), entries(expected));
    // Root, Spine and Hand each cover all 40 vertices, Arm covers 14 and the repeat adds one: 135,
    // so no assignment was dropped.
    EXPECT_EQ(subMesh->getBoneAssignments().size(), 3 * count + 14 + 1);
}
