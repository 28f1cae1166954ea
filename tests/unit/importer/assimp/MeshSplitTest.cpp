// The large-mesh split and skinned meshes: Assimp 5.2.5's split loses or misplaces their bone
// weights (the vertex split's is https://github.com/assimp/assimp/issues/3576), so the read
// never lets it split a mesh with bones.
#include "importer/assimp/AssimpSceneReader.h"
#include "tests/unit/importer/ModelTestSupport.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A skinned COLLADA model of one mesh: vertex v at (1, 0, v) when v mod 3 is 1, (0, 1, v) when it
// is 2, else (0, 0, v); each face corner c of the triangles names vertex c mod vertices; every
// vertex is weighted 1 to Bone0 when v is even and to Bone1 when it is odd.
std::string SkinnedModel(unsigned vertices, unsigned triangles)
{
    std::string text = "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
                       "version=\"1.4.1\"><library_geometries><geometry id=\"m\"><mesh><source id=\"p\">"
                       "<float_array id=\"pa\" count=\"" +
                       std::to_string(3 * vertices) + "\">";
    for (unsigned v = 0; v < vertices; ++v)
        text += std::string(v % 3 == 1 ? "1 0 " : v % 3 == 2 ? "0 1 " : "0 0 ") + std::to_string(v) + " ";
    text += "</float_array><technique_common><accessor source=\"#pa\" count=\"" + std::to_string(vertices) +
            "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" "
            "type=\"float\"/></accessor>"
            "</technique_common></source><source id=\"n\"><float_array id=\"na\" count=\"3\">0 0 1</float_array>"
            "<technique_common><accessor source=\"#na\" count=\"1\" stride=\"3\"><param name=\"X\" type=\"float\"/>"
            "<param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common>"
            "</source>"
            "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices><triangles count=\"" +
            std::to_string(triangles) +
            "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><input semantic=\"NORMAL\" source=\"#n\" "
            "offset=\"1\"/><p>";
    for (unsigned c = 0; c < 3 * triangles; ++c)
        text += std::to_string(c % vertices) + " 0 ";
    text += "</p></triangles></mesh></geometry></library_geometries><library_controllers><controller id=\"s\">"
            "<skin source=\"#m\"><source id=\"j\"><Name_array id=\"ja\" count=\"2\">Bone0 Bone1</Name_array>"
            "<technique_common><accessor source=\"#ja\" count=\"2\"><param type=\"name\"/></accessor>"
            "</technique_common></source><source id=\"b\"><float_array id=\"ba\" count=\"32\">1 0 0 0 0 1 0 0 0 0 1 "
            "0 0 0 0 1 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</float_array><technique_common><accessor source=\"#ba\" "
            "count=\"2\" stride=\"16\"><param type=\"float4x4\"/></accessor></technique_common></source>"
            "<source id=\"w\"><float_array id=\"wa\" count=\"1\">1</float_array><technique_common><accessor "
            "source=\"#wa\" count=\"1\"><param type=\"float\"/></accessor></technique_common></source><joints>"
            "<input semantic=\"JOINT\" source=\"#j\"/><input semantic=\"INV_BIND_MATRIX\" source=\"#b\"/></joints>"
            "<vertex_weights count=\"" +
            std::to_string(vertices) +
            "\"><input semantic=\"JOINT\" source=\"#j\" offset=\"0\"/><input semantic=\"WEIGHT\" source=\"#w\" "
            "offset=\"1\"/><vcount>";
    for (unsigned v = 0; v < vertices; ++v)
        text += "1 ";
    text += "</vcount><v>";
    for (unsigned v = 0; v < vertices; ++v)
        text += v % 2 ? "1 0 " : "0 0 ";
    text += "</v></vertex_weights></skin></controller></library_controllers><library_visual_scenes>"
            "<visual_scene id=\"scene\"><node id=\"Bone0\" name=\"Bone0\" sid=\"Bone0\" type=\"JOINT\"><node "
            "id=\"Bone1\" name=\"Bone1\" sid=\"Bone1\" type=\"JOINT\"/></node><node id=\"Body\" name=\"Body\">"
            "<instance_controller url=\"#s\"><skeleton>#Bone0</skeleton></instance_controller></node>"
            "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#scene\"/></scene></COLLADA>";
    return text;
}

// Per mesh: for each vertex, the names of the bones that weigh it with the weight's value.
std::vector<std::vector<std::vector<std::pair<std::string, float>>>> WeightsOf(const aiScene& scene)
{
    std::vector<std::vector<std::vector<std::pair<std::string, float>>>> meshes;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
    {
        const aiMesh& mesh = *scene.mMeshes[m];
        meshes.emplace_back(mesh.mNumVertices);
        for (unsigned b = 0; b < mesh.mNumBones; ++b)
            for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w)
                meshes.back()
                    .at(mesh.mBones[b]->mWeights[w].mVertexId)
                    .emplace_back(mesh.mBones[b]->mName.C_Str(), mesh.mBones[b]->mWeights[w].mWeight);
    }
    return meshes;
}

// Expects every vertex of every mesh to keep its one weight of 1, on the bone its position names.
void ExpectEveryVertexKeepsItsWeight(const aiScene& scene, size_t vertices)
{
    const auto weights = WeightsOf(scene);
    size_t total = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
    {
        const aiMesh& mesh = *scene.mMeshes[m];
        total += mesh.mNumVertices;
        for (unsigned v = 0; v < mesh.mNumVertices; ++v)
        {
            const unsigned source = static_cast<unsigned>(mesh.mVertices[v].z);
            const std::vector<std::pair<std::string, float>> expected = {{source % 2 ? "Bone1" : "Bone0", 1.0f}};
            ASSERT_EQ(weights[m][v], expected) << "mesh " << m << ", vertex " << v << " of vertex " << source;
        }
    }
    EXPECT_EQ(total, vertices);
}
} // namespace

TEST(MeshSplitTest, AssimpsSplitLosesOrMisplacesTheWeightsOfSkinnedMeshes)
{
    // Assimp 5.2.5's own behaviour, at limits low enough for the two-bone strip (6 vertices,
    // 4 triangles): its triangle split (SplitLargeMeshesProcess_Triangle) leaves every piece
    // without bones; its vertex split (SplitLargeMeshesProcess_Vertex, assimp#3576) gives the
    // second piece the first piece's weights (new vertex k takes old vertex k's).
    const std::string strip = VELQUOR_FIXTURES_DIR "/skinned_two_bones.dae";
    const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SplitLargeMeshes;
    Assimp::Importer byTriangles, byVertices;
    byTriangles.SetPropertyInteger(AI_CONFIG_PP_SLM_TRIANGLE_LIMIT, 2);
    const aiScene* cut = byTriangles.ReadFile(strip, flags);
    ASSERT_TRUE(cut);
    ASSERT_GT(cut->mNumMeshes, 1u);
    for (unsigned m = 0; m < cut->mNumMeshes; ++m)
        EXPECT_EQ(cut->mMeshes[m]->mNumBones, 0u) << m;

    byVertices.SetPropertyInteger(AI_CONFIG_PP_SLM_VERTEX_LIMIT, 4);
    const aiScene* split = byVertices.ReadFile(strip, flags);
    ASSERT_TRUE(split);
    ASSERT_EQ(split->mNumMeshes, 2u);
    const auto weights = WeightsOf(*split);
    // The strip's top row (y = 2) follows Bone1 alone; in the second piece it got Bone0 and Bone1 by half.
    const aiMesh& second = *split->mMeshes[1];
    for (unsigned v = 0; v < second.mNumVertices; ++v)
    {
        if (second.mVertices[v].y == 2.0f)
        {
            EXPECT_EQ(weights[1][v], (std::vector<std::pair<std::string, float>>{{"Bone0", 0.5f}, {"Bone1", 0.5f}}));
        }
    }
}

TEST(MeshSplitTest, SkinnedMeshesBeyondAssimpsSplitLimitsKeepEveryWeight)
{
    // Just beyond Assimp's default limits of 1,000,000 triangles and 1,000,000 vertices.
    const struct
    {
        const char* name;
        unsigned vertices;
        unsigned triangles;
    } cases[] = {
        {"more triangles than the triangle limit", 3, 1000001},
        {"more vertices than the vertex limit", 1000002, 333334},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string model = SkinnedModel(c.vertices, c.triangles);
        Assimp::Importer importer;
        const aiScene* scene = AssimpSceneReader::ReadMemory(importer, model.data(), model.size(), ".dae");
        ASSERT_TRUE(scene) << importer.GetErrorString();
        ExpectEveryVertexKeepsItsWeight(*scene, c.vertices);
    }
}
