#include "importer/SubMeshBoneAssignments.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/unit/importer/ModelTestSupport.h"

#include <OgreSubMesh.h>
#include <OgreVertexIndexData.h>

#include <assimp/mesh.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <tuple>

namespace
{
const float epsilon = std::numeric_limits<float>::epsilon();

// Vertex data as the mesh step leaves it before the bones: positions and normals in source 0,
// texture coordinates in source 1.
Ogre::VertexData* MakeVertexData(size_t vertices)
{
    return MakeNumberedVertexData({{0, Ogre::VET_FLOAT3, Ogre::VES_POSITION, 0},
                                   {0, Ogre::VET_FLOAT3, Ogre::VES_NORMAL, 0},
                                   {1, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0}},
                                  vertices);
}

// weights[b] are the weights of bone b.
std::unique_ptr<aiMesh> MakeMesh(unsigned vertices, const std::vector<std::vector<aiVertexWeight>>& weights)
{
    auto mesh = std::make_unique<aiMesh>();
    mesh->mNumVertices = vertices;
    mesh->mNumBones = static_cast<unsigned>(weights.size());
    mesh->mBones = new aiBone*[weights.size()];
    for (size_t b = 0; b < weights.size(); ++b)
    {
        auto* bone = new aiBone;
        bone->mNumWeights = static_cast<unsigned>(weights[b].size());
        bone->mWeights = new aiVertexWeight[weights[b].size()];
        std::copy(weights[b].begin(), weights[b].end(), bone->mWeights);
        mesh->mBones[b] = bone;
    }
    return mesh;
}

using Entry = std::tuple<size_t, unsigned, unsigned short, float>;

std::vector<Entry> Entries(const Ogre::SubMesh* subMesh)
{
    std::vector<Entry> entries;
    for (const auto& entry : subMesh->getBoneAssignments())
        entries.emplace_back(entry.first, entry.second.vertexIndex, entry.second.boneIndex, entry.second.weight);
    return entries;
}

struct Case
{
    const char* name;
    unsigned vertices;
    std::vector<std::vector<aiVertexWeight>> weights;
    std::vector<u16> handles;
};

// count vertices, each with one to most weights of bones chosen from bones, random weights.
Case RandomCase(const char* name, unsigned count, unsigned bones, unsigned most, unsigned seed)
{
    std::mt19937 random(seed);
    Case c{name, count, std::vector<std::vector<aiVertexWeight>>(bones), {}};
    for (unsigned v = 0; v < count; ++v)
        for (unsigned k = 0, n = 1 + random() % most; k < n; ++k)
            c.weights[random() % bones].push_back({v, (1 + random() % 1000) / 997.0f});
    for (unsigned b = 0; b < bones; ++b)
        c.handles.push_back(static_cast<u16>((b * 7 + 3) % (bones + 5))); // not in bone order
    return c;
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    cases.push_back(RandomCase("one to four weights", 300, 24, 4, 1));
    cases.push_back(RandomCase("one or two weights", 100, 6, 2, 2));
    cases.push_back(RandomCase("one weight", 50, 3, 1, 3));
    // Sums at one, within a float's epsilon of it (left as they are) and beyond it (scaled).
    cases.push_back({"sums near one",
                     6,
                     {{{0, 0.5f}, {1, 0.5f}, {2, 0.25f}, {3, 0.75f}, {4, 0.5f}, {5, 0.5f}},
                      {{0, 0.5f}, {1, 0.5f + epsilon / 2}, {2, 0.75f + epsilon}, {3, 0.25f + 2 * epsilon},
                       {4, 0.5f - epsilon}, {5, 0.5f - 2 * epsilon}}},
                     {0, 1}});
    // A bone's weights in reverse vertex order, one vertex twice in a bone, one weight past the
    // vertices: the list keeps bone order within a vertex.
    cases.push_back({"order within a vertex",
                     4,
                     {{{3, 0.1f}, {2, 0.2f}, {1, 0.3f}, {0, 0.4f}, {0, 0.1f}},
                      {{0, 0.5f}, {9, 1.0f}, {1, 0.7f}, {2, 0.8f}, {3, 0.9f}}},
                     {5, 2}});
    // Left to Ogre: a vertex without weights, one with more than four, more bones than a
    // blend index holds. (Each has a vertex of four weights: Ogre leaves the blend index
    // bytes after fewer unwritten, which could not be compared.)
    cases.push_back({"a vertex without weights",
                     3,
                     {{{0, 0.1f}, {2, 1.0f}}, {{0, 0.2f}}, {{0, 0.3f}}, {{0, 0.4f}}},
                     {0, 1, 2, 3}});
    cases.push_back(RandomCase("six weights", 40, 10, 6, 4));
    Case many = RandomCase("300 bones", 600, 300, 4, 5);
    for (unsigned b = 0; b < 300; ++b)
        many.handles[b] = static_cast<u16>(b);
    cases.push_back(many);
    return cases;
}
} // namespace

TEST(SubMeshBoneAssignmentsTest, LeavesWhatOgresOwnAddingAndCompilingLeave)
{
    EnsureOgreStarted();
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.name);
        auto source = MakeMesh(c.vertices, c.weights);
        Ogre::MeshPtr mesh = CreateTestMesh();
        Ogre::SubMesh* ours = mesh->createSubMesh();
        Ogre::SubMesh* ogre = mesh->createSubMesh();
        ours->useSharedVertices = ogre->useSharedVertices = false;
        ours->vertexData = MakeVertexData(c.vertices);
        ogre->vertexData = ours->vertexData->clone(true);
        {
            OgreLogLines quiet; // Ogre warns about the cases left to it
            SubMeshBoneAssignments::Assign(*ours, *source, c.handles);
            for (size_t b = 0; b < c.weights.size(); ++b)
                for (const aiVertexWeight& w : c.weights[b])
                    if (w.mVertexId < c.vertices)
                        ogre->addBoneAssignment(Ogre::VertexBoneAssignment{w.mVertexId, c.handles[b], w.mWeight});
            ogre->_compileBoneAssignments();
        }

        EXPECT_EQ(Entries(ours), Entries(ogre));
        EXPECT_EQ(ours->blendIndexToBoneIndexMap, ogre->blendIndexToBoneIndexMap);
        const Ogre::VertexElement* weights = ogre->vertexData->vertexDeclaration->findElementBySemantic(Ogre::VES_BLEND_WEIGHTS);
        ASSERT_TRUE(weights);
        // Ogre leaves the blend index bytes after a vertex's most weights unwritten.
        const size_t weightsPerVertex = Ogre::VertexElement::getTypeCount(weights->getType());
        ExpectSameVertexData(*ours->vertexData, *ogre->vertexData, [&](unsigned short source, size_t offset) {
            return source == weights->getSource() && offset >= weightsPerVertex && offset < 4;
        });
    }
}

TEST(SubMeshBoneAssignmentsTest, VerticesOfMoreThanFourWeightsKeepWhatTheChoiceLeavesThem)
{
    EnsureOgreStarted();
    // Vertices of 2, 6, 3, 5 and 1 weights over six bones; the choice keeps a vertex's last
    // entry and its first, at 0.75 and 0.25.
    const std::vector<std::vector<aiVertexWeight>> weights = {
        {{0, 0.5f}, {1, 0.1f}, {3, 0.1f}},
        {{1, 0.2f}, {2, 0.4f}, {3, 0.1f}},
        {{1, 0.2f}, {2, 0.2f}, {4, 1.0f}},
        {{0, 0.5f}, {1, 0.2f}, {2, 0.4f}, {3, 0.2f}},
        {{1, 0.1f}, {3, 0.3f}},
        {{1, 0.2f}, {3, 0.3f}}};
    const std::vector<u16> handles = {10, 11, 12, 13, 14, 15};
    auto source = MakeMesh(5, weights);
    std::vector<std::pair<unsigned, unsigned>> asked;
    const auto lastAndFirst = [&asked](unsigned vertex, Ogre::VertexBoneAssignment* entries, unsigned count) {
        asked.emplace_back(vertex, count);
        const Ogre::VertexBoneAssignment first = entries[0];
        entries[0] = entries[count - 1];
        entries[0].weight = 0.75f;
        entries[1] = first;
        entries[1].weight = 0.25f;
        return 2u;
    };
    Ogre::MeshPtr mesh = CreateTestMesh();
    Ogre::SubMesh* ours = mesh->createSubMesh();
    Ogre::SubMesh* ogre = mesh->createSubMesh();
    ours->useSharedVertices = ogre->useSharedVertices = false;
    ours->vertexData = MakeVertexData(5);
    ogre->vertexData = ours->vertexData->clone(true);
    SubMeshBoneAssignments::Assign(*ours, *source, handles, lastAndFirst);
    // Each vertex's entries in bone order; bone 14 is left without any.
    const Ogre::VertexBoneAssignment kept[] = {{0, 10, 0.5f}, {0, 13, 0.5f}, {1, 15, 0.75f}, {1, 10, 0.25f},
                                               {2, 11, 0.4f}, {2, 12, 0.2f}, {2, 13, 0.4f}, {3, 15, 0.75f},
                                               {3, 10, 0.25f}, {4, 12, 1.0f}};
    for (const Ogre::VertexBoneAssignment& assignment : kept)
        ogre->addBoneAssignment(assignment);
    ogre->_compileBoneAssignments();

    EXPECT_EQ(asked, (std::vector<std::pair<unsigned, unsigned>>{{1, 6}, {3, 5}}));
    EXPECT_EQ(Entries(ours), Entries(ogre));
    EXPECT_EQ(ours->blendIndexToBoneIndexMap, ogre->blendIndexToBoneIndexMap);
    ExpectSameVertexData(*ours->vertexData, *ogre->vertexData, [](unsigned short, size_t) { return false; });
}
