// The vertex join on meshes built in code, and the two-pass read against Assimp's own join on
// models where Assimp's comparison is not at fault, and on seams where it is.
#include "importer/assimp/AssimpReadSettings.h"
#include "importer/assimp/AssimpSceneReader.h"
#include "importer/assimp/VertexJoin.h"
#include "tests/unit/importer/AiSceneBuilder.h"
#include "tests/unit/importer/ModelTestSupport.h"

#include <assimp/CreateAnimMesh.h>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Two triangles (0 1 2) and (3 4 5) whose corners 3 and 4 sit where 0 and 2 sit: a quad whose
// diagonal corners are each given twice, as Assimp reads every face corner.
std::vector<aiVector3D> QuadCorners()
{
    return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
}

aiVector3D* Filled(const aiVector3D& value, unsigned count)
{
    aiVector3D* values = new aiVector3D[count];
    std::fill(values, values + count, value);
    return values;
}

aiColor4D* FilledColours(const aiColor4D& value, unsigned count)
{
    aiColor4D* values = new aiColor4D[count];
    std::fill(values, values + count, value);
    return values;
}

// One way to make corner 3 differ from corner 0 by amount (and nothing else differ).
struct AttributeCase
{
    const char* name;
    std::function<void(aiMesh&, float amount)> differ;
    bool exact = false; // any difference keeps the corners apart (positions are hashed exactly)
};

std::vector<AttributeCase> AttributeCases()
{
    const unsigned n = 6;
    return {
        {"position", [=](aiMesh& m, float d) { m.mVertices[3].x += d; }, true},
        {"normal", [=](aiMesh& m, float d) { m.mNormals[3].y += d; }},
        {"tangent",
         [=](aiMesh& m, float d) {
             m.mTangents = Filled({1, 0, 0}, n);
             m.mBitangents = Filled({0, 1, 0}, n);
             m.mTangents[3].z += d;
         }},
        {"bitangent",
         [=](aiMesh& m, float d) {
             m.mTangents = Filled({1, 0, 0}, n);
             m.mBitangents = Filled({0, 1, 0}, n);
             m.mBitangents[3].x += d;
         }},
        {"first UV set", [=](aiMesh& m, float d) { (m.mTextureCoords[0] = Filled({0.5f, 0.5f, 0}, n))[3].x += d; }},
        {"third UV set",
         [=](aiMesh& m, float d) {
             m.mTextureCoords[0] = Filled({0.5f, 0.5f, 0}, n);
             (m.mTextureCoords[2] = Filled({0.25f, 0.25f, 0}, n))[3].y += d;
         }},
        {"second colour set",
         [=](aiMesh& m, float d) {
             m.mColors[0] = FilledColours({1, 1, 1, 1}, n);
             (m.mColors[1] = FilledColours({0.5f, 0.5f, 0.5f, 1}, n))[3].a -= d;
         }},
        {"morph set",
         [=](aiMesh& m, float d) {
             aiAnimMesh* morph = Assimp::aiCreateAnimMesh(&m);
             morph->mVertices[3].z += d;
             m.mAnimMeshes = new aiAnimMesh*[1]{morph};
             m.mNumAnimMeshes = 1;
         }},
        {"bone weight",
         [=](aiMesh& m, float d) {
             aiBone* bone = new aiBone;
             bone->mName = "Bone";
             bone->mNumWeights = n;
             bone->mWeights = new aiVertexWeight[n];
             for (unsigned v = 0; v < n; ++v)
                 bone->mWeights[v] = aiVertexWeight(v, 0.5f);
             bone->mWeights[3].mWeight += d;
             m.mBones = new aiBone*[1]{bone};
             m.mNumBones = 1;
         }},
    };
}

// Everything of one vertex, in a fixed order, to compare corners and meshes by value.
std::vector<float> VertexValues(const aiMesh& mesh, unsigned v)
{
    std::vector<float> values;
    const auto add = [&](const aiVector3D* array) {
        if (array)
            values.insert(values.end(), {array[v].x, array[v].y, array[v].z});
    };
    add(mesh.mVertices);
    add(mesh.mNormals);
    add(mesh.mTangents);
    add(mesh.mBitangents);
    for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c)
        add(mesh.mTextureCoords[c]);
    for (unsigned c = 0; c < AI_MAX_NUMBER_OF_COLOR_SETS; ++c)
        if (mesh.mColors[c])
            values.insert(values.end(), {mesh.mColors[c][v].r, mesh.mColors[c][v].g, mesh.mColors[c][v].b,
                                         mesh.mColors[c][v].a});
    return values;
}

// Every face as the values of its corners in order, the faces sorted: what a renderer draws,
// whatever the vertex numbering and face order.
std::vector<std::vector<float>> DrawnFaces(const aiScene& scene)
{
    std::vector<std::vector<float>> faces;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
    {
        const aiMesh& mesh = *scene.mMeshes[m];
        for (unsigned f = 0; f < mesh.mNumFaces; ++f)
        {
            std::vector<float> corners;
            for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices; ++i)
            {
                const std::vector<float> values = VertexValues(mesh, mesh.mFaces[f].mIndices[i]);
                corners.insert(corners.end(), values.begin(), values.end());
            }
            faces.push_back(corners);
        }
    }
    std::sort(faces.begin(), faces.end());
    return faces;
}

using WeightTriple = std::tuple<unsigned, std::string, float>;

std::set<WeightTriple> WeightTriples(const aiMesh& mesh)
{
    std::set<WeightTriple> triples;
    for (unsigned b = 0; b < mesh.mNumBones; ++b)
        for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w)
            triples.emplace(mesh.mBones[b]->mWeights[w].mVertexId, mesh.mBones[b]->mName.C_Str(),
                            mesh.mBones[b]->mWeights[w].mWeight);
    return triples;
}

std::vector<unsigned> Indices(const aiMesh& mesh)
{
    std::vector<unsigned> indices;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
        indices.insert(indices.end(), mesh.mFaces[f].mIndices, mesh.mFaces[f].mIndices + mesh.mFaces[f].mNumIndices);
    return indices;
}

// The first vertex at which two meshes differ, or -1 (a mismatch over 100,000 vertices is
// reported once, not for every vertex).
long FirstDifferentVertex(const aiMesh& a, const aiMesh& b)
{
    for (unsigned v = 0; v < a.mNumVertices; ++v)
        if (VertexValues(a, v) != VertexValues(b, v))
            return v;
    return -1;
}

void ExpectSameScene(const aiScene& ours, const aiScene& assimps)
{
    ASSERT_EQ(ours.mNumMeshes, assimps.mNumMeshes);
    for (unsigned m = 0; m < ours.mNumMeshes; ++m)
    {
        SCOPED_TRACE(ours.mMeshes[m]->mName.C_Str());
        const aiMesh& a = *ours.mMeshes[m];
        const aiMesh& b = *assimps.mMeshes[m];
        ASSERT_EQ(a.mNumVertices, b.mNumVertices);
        EXPECT_EQ(FirstDifferentVertex(a, b), -1);
        EXPECT_TRUE(Indices(a) == Indices(b));
        EXPECT_TRUE(WeightTriples(a) == WeightTriples(b));
        EXPECT_EQ(a.mNumAnimMeshes, b.mNumAnimMeshes);
    }
}

// Assimp's own read with its own join and the importer's full set of steps.
const aiScene* ReadWithAssimpsJoin(Assimp::Importer& importer, const std::string& path)
{
    importer.SetPropertyInteger(AssimpReadSettings::removedPrimitivesProperty, AssimpReadSettings::removedPrimitives);
    return importer.ReadFile(path, AssimpReadSettings::postProcessFlags);
}

// Assimp's read of the steps before the join only: every face corner as it was read.
const aiScene* ReadUnjoined(Assimp::Importer& importer, const std::string& path)
{
    importer.SetPropertyInteger(AssimpReadSettings::removedPrimitivesProperty, AssimpReadSettings::removedPrimitives);
    importer.SetPropertyInteger(AssimpReadSettings::splitVertexLimitProperty, AssimpReadSettings::noSplitVertexLimit);
    return importer.ReadFile(path, AssimpReadSettings::beforeJoinFlags);
}

// Assimp's own steps run as the importer splits them: the first pass, Assimp's join, the second.
const aiScene* ReadInAssimpsThreePasses(Assimp::Importer& importer, const std::string& path)
{
    if (!ReadUnjoined(importer, path) || !importer.ApplyPostProcessing(AssimpReadSettings::joinFlag))
        return nullptr;
    importer.SetPropertyInteger(AssimpReadSettings::splitVertexLimitProperty, AssimpReadSettings::splitVertexLimit);
    return importer.ApplyPostProcessing(AssimpReadSettings::afterJoinFlags);
}

// Our read and Assimp's give the same vertices, indices and weights; false when Assimp
// cannot read the file at all.
bool CompareWithAssimpsJoin(const std::string& path)
{
    SCOPED_TRACE(path);
    Assimp::Importer assimp, ours;
    const aiScene* expected = ReadWithAssimpsJoin(assimp, path);
    if (!expected)
        return false;
    AssimpSceneReader::JoinCounts counts;
    const aiScene* joined = AssimpSceneReader::ReadFile(ours, path, &counts);
    EXPECT_TRUE(joined) << ours.GetErrorString();
    if (joined)
        ExpectSameScene(*joined, *expected);
    return true;
}

// A mesh of a few hundred vertices drawn from small pools of values, so that many vertices
// share a position and differ in other values by steps of 0.6e-5: within the tolerance of
// their neighbours, beyond it of the next but one. Positions include -0, NaN and infinity.
aiMesh* RandomMesh(std::mt19937& random)
{
    const auto pick = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    const auto chance = [&](unsigned percent) { return pick(100) < percent; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const aiVector3D positions[] = {{0, 0, 0}, {-0.0f, 0, -0.0f}, {1, 2, 3}, {1, 2, std::nextafter(3.0f, 4.0f)},
                                    {nan, 0, 0}, {0, inf, 0}, {5, 5, 5}};
    const float steps[] = {0.0f, 0.6e-5f, 1.2e-5f, 1.8e-5f};
    const auto near = [&] { return aiVector3D(steps[pick(4)], 1.0f - steps[pick(4)], steps[pick(2)]); };
    const unsigned n = 50 + pick(250);

    aiMesh* mesh = new aiMesh;
    mesh->mNumVertices = n;
    mesh->mVertices = new aiVector3D[n];
    for (unsigned v = 0; v < n; ++v)
        mesh->mVertices[v] = positions[pick(chance(5) ? 7 : 4)];
    const auto vectors = [&] {
        aiVector3D* values = new aiVector3D[n];
        std::generate(values, values + n, near);
        return values;
    };
    if (chance(80))
        mesh->mNormals = vectors();
    if (chance(30))
    {
        mesh->mTangents = vectors();
        mesh->mBitangents = vectors();
    }
    for (unsigned set : {0u, 2u, 7u})
        if (chance(40))
            mesh->mTextureCoords[set] = vectors();
    for (unsigned set : {0u, 3u})
        if (chance(30))
        {
            mesh->mColors[set] = new aiColor4D[n];
            for (unsigned v = 0; v < n; ++v)
                mesh->mColors[set][v] = aiColor4D(steps[pick(4)], 0.5f, steps[pick(4)], 1.0f - steps[pick(4)]);
        }
    mesh->mNumAnimMeshes = pick(3);
    if (mesh->mNumAnimMeshes)
        mesh->mAnimMeshes = new aiAnimMesh*[mesh->mNumAnimMeshes];
    for (unsigned s = 0; s < mesh->mNumAnimMeshes; ++s)
    {
        aiAnimMesh* morph = Assimp::aiCreateAnimMesh(mesh);
        for (unsigned v = 0; v < n; ++v)
            morph->mVertices[v].y += steps[pick(4)];
        mesh->mAnimMeshes[s] = morph;
    }
    mesh->mNumBones = pick(4);
    if (mesh->mNumBones)
        mesh->mBones = new aiBone*[mesh->mNumBones];
    for (unsigned b = 0; b < mesh->mNumBones; ++b)
    {
        // Weights in no order; a vertex may be listed twice, also by one bone, and an index may
        // lie beyond the mesh.
        std::vector<aiVertexWeight> weights;
        for (unsigned v = 0; v < n + 2; ++v)
            for (unsigned entries = chance(30) ? 1 + chance(20) : 0; entries > 0; --entries)
                weights.emplace_back(v, 0.5f + steps[pick(4)]);
        std::shuffle(weights.begin(), weights.end(), random);
        aiBone* bone = new aiBone;
        bone->mNumWeights = static_cast<unsigned>(weights.size());
        bone->mWeights = new aiVertexWeight[weights.size()];
        std::copy(weights.begin(), weights.end(), bone->mWeights);
        mesh->mBones[b] = bone;
    }
    // Faces of one to four corners; some vertices are used by none, some by several.
    mesh->mNumFaces = n / 2;
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f)
    {
        aiFace& face = mesh->mFaces[f];
        face.mNumIndices = 1 + pick(4);
        face.mIndices = new unsigned[face.mNumIndices];
        for (unsigned i = 0; i < face.mNumIndices; ++i)
            face.mIndices[i] = chance(50) ? (2 * f + i) % n : pick(n);
    }
    return mesh;
}

// Calls visit(values, floats per vertex) for every vertex array of the mesh and its morph sets.
void ForEachArray(const aiMesh& mesh, const std::function<void(const float*, unsigned)>& visit)
{
    const auto arrays = [&](const auto& set) {
        for (const aiVector3D* values : {set.mVertices, set.mNormals, set.mTangents, set.mBitangents})
            if (values)
                visit(&values->x, 3);
        for (const aiVector3D* values : set.mTextureCoords)
            if (values)
                visit(&values->x, 3);
        for (const aiColor4D* values : set.mColors)
            if (values)
                visit(&values->r, 4);
    };
    arrays(mesh);
    for (unsigned s = 0; s < mesh.mNumAnimMeshes; ++s)
        arrays(*mesh.mAnimMeshes[s]);
}

// Every vertex's (bone, weight) list, bone by bone, each bone's weights in its order.
std::vector<std::vector<std::pair<unsigned, float>>> WeightLists(const aiMesh& mesh)
{
    std::vector<std::vector<std::pair<unsigned, float>>> lists(mesh.mNumVertices);
    for (unsigned b = 0; b < mesh.mNumBones; ++b)
        for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w)
            if (mesh.mBones[b]->mWeights[w].mVertexId < mesh.mNumVertices)
                lists[mesh.mBones[b]->mWeights[w].mVertexId].emplace_back(b, mesh.mBones[b]->mWeights[w].mWeight);
    return lists;
}

bool Close(float square)
{
    return square <= 1e-5f * 1e-5f;
}

// The join done the slow way: each vertex that a face uses, in order, joins the first kept
// vertex that agrees with it (exactly equal position, every array and weight within the
// tolerance), else is kept. The kept vertices' old indices, and each old vertex's new index.
std::pair<std::vector<unsigned>, std::vector<long>> JoinOneByOne(const aiMesh& mesh)
{
    const auto weights = WeightLists(mesh);
    const auto agree = [&](unsigned a, unsigned b) {
        const aiVector3D &p = mesh.mVertices[a], &q = mesh.mVertices[b];
        bool same = p.x == q.x && p.y == q.y && p.z == q.z;
        ForEachArray(mesh, [&](const float* values, unsigned components) {
            float square = 0;
            for (unsigned c = 0; c < components; ++c)
                square += (values[a * components + c] - values[b * components + c]) *
                          (values[a * components + c] - values[b * components + c]);
            same = same && Close(square);
        });
        same = same && weights[a].size() == weights[b].size();
        for (size_t i = 0; same && i < weights[a].size(); ++i)
        {
            const float difference = weights[a][i].second - weights[b][i].second;
            same = weights[a][i].first == weights[b][i].first && Close(difference * difference);
        }
        return same;
    };
    std::vector<bool> used(mesh.mNumVertices);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
        for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices; ++i)
            used[mesh.mFaces[f].mIndices[i]] = true;
    std::vector<unsigned> kept;
    std::vector<long> newIndex(mesh.mNumVertices, -1);
    for (unsigned v = 0; v < mesh.mNumVertices; ++v)
    {
        if (!used[v])
            continue;
        for (size_t k = 0; k < kept.size() && newIndex[v] < 0; ++k)
            if (agree(kept[k], v))
                newIndex[v] = static_cast<long>(k);
        if (newIndex[v] < 0)
        {
            newIndex[v] = static_cast<long>(kept.size());
            kept.push_back(v);
        }
    }
    return {kept, newIndex};
}

// The joined mesh holds exactly what the slow join gives: the kept vertices' values bit for
// bit, the renumbered faces, and each bone's weights of kept vertices in their order, a
// vertex's later entries of one bone added into its first.
void ExpectJoinedOneByOne(const aiMesh& before, const aiMesh& joined)
{
    const auto [kept, newIndex] = JoinOneByOne(before);
    ASSERT_EQ(joined.mNumVertices, kept.size());
    std::vector<const float*> expectedArrays, joinedArrays;
    std::vector<unsigned> components;
    ForEachArray(before, [&](const float* values, unsigned count) {
        expectedArrays.push_back(values);
        components.push_back(count);
    });
    ForEachArray(joined, [&](const float* values, unsigned) { joinedArrays.push_back(values); });
    ASSERT_EQ(joinedArrays.size(), expectedArrays.size());
    for (size_t a = 0; a < expectedArrays.size(); ++a)
        for (unsigned k = 0; k < kept.size(); ++k)
            ASSERT_EQ(std::memcmp(joinedArrays[a] + k * components[a], expectedArrays[a] + kept[k] * components[a],
                                  components[a] * sizeof(float)),
                      0)
                << "array " << a << ", vertex " << k;
    for (unsigned s = 0; s < joined.mNumAnimMeshes; ++s)
        EXPECT_EQ(joined.mAnimMeshes[s]->mNumVertices, kept.size());
    for (unsigned f = 0; f < before.mNumFaces; ++f)
        for (unsigned i = 0; i < before.mFaces[f].mNumIndices; ++i)
            ASSERT_EQ(joined.mFaces[f].mIndices[i], newIndex[before.mFaces[f].mIndices[i]]) << "face " << f;
    for (unsigned b = 0; b < before.mNumBones; ++b)
    {
        std::vector<aiVertexWeight> expected;
        for (unsigned w = 0; w < before.mBones[b]->mNumWeights; ++w)
        {
            const aiVertexWeight& weight = before.mBones[b]->mWeights[w];
            if (weight.mVertexId >= before.mNumVertices || newIndex[weight.mVertexId] < 0 ||
                kept[newIndex[weight.mVertexId]] != weight.mVertexId)
                continue;
            const unsigned vertex = static_cast<unsigned>(newIndex[weight.mVertexId]);
            const auto first = std::find_if(expected.begin(), expected.end(),
                                            [&](const aiVertexWeight& e) { return e.mVertexId == vertex; });
            if (first != expected.end())
                first->mWeight += weight.mWeight;
            else
                expected.emplace_back(vertex, weight.mWeight);
        }
        ASSERT_EQ(joined.mBones[b]->mNumWeights, expected.size()) << "bone " << b;
        for (size_t w = 0; w < expected.size(); ++w)
            EXPECT_TRUE(joined.mBones[b]->mWeights[w] == expected[w]) << "bone " << b << ", weight " << w;
    }
}

} // namespace

TEST(VertexJoin, EachComparedAttributeKeepsCornersApartBeyondTheToleranceOnly)
{
    const struct
    {
        float amount;
        unsigned verticesAfter;
    } amounts[] = {{0.0f, 4}, {0.5e-5f, 4}, {1e-3f, 5}};
    for (const AttributeCase& attribute : AttributeCases())
        for (const auto& amount : amounts)
        {
            SCOPED_TRACE(std::string(attribute.name) + " by " + std::to_string(amount.amount));
            AiSceneBuilder builder;
            aiMesh* mesh = builder.AddMesh(builder.Root(), "quad", QuadCorners(), {0, 1, 2, 3, 4, 5});
            attribute.differ(*mesh, amount.amount);
            const unsigned expected = attribute.exact && amount.amount > 0 ? 5u : amount.verticesAfter;
            ASSERT_TRUE(VertexJoin().JoinMesh(*mesh));
            EXPECT_EQ(mesh->mNumVertices, expected);
        }
}

TEST(VertexJoin, KeptVerticesInTheirOrderRenumberedFacesAndRemappedWeightsAndMorphSets)
{
    AiSceneBuilder builder;
    // Vertex 6 is used by no face; the faces use 5 first, yet the numbering follows the
    // vertices' own order as Assimp's join does.
    std::vector<aiVector3D> corners = QuadCorners();
    corners.push_back({9, 9, 9});
    aiMesh* mesh = builder.AddMesh(builder.Root(), "quad", corners, {5, 3, 4, 0, 1, 2});
    aiAnimMesh* morph = Assimp::aiCreateAnimMesh(mesh);
    for (unsigned v = 0; v < 7; ++v)
        morph->mVertices[v].z = static_cast<float>(v); // tells the kept vertices apart
    morph->mVertices[3].z = 0; // as vertex 0, which it joins
    morph->mVertices[4].z = 2; // as vertex 2
    mesh->mAnimMeshes = new aiAnimMesh*[1]{morph};
    mesh->mNumAnimMeshes = 1;
    builder.AddBone(mesh, "Low", {{0, 1.0f}, {1, 1.0f}, {3, 1.0f}, {6, 1.0f}});
    builder.AddBone(mesh, "High", {{5, 0.75f}, {2, 1.0f}, {4, 1.0f}});

    ASSERT_TRUE(VertexJoin().JoinMesh(*mesh));

    // Kept: 0, 1, 2, 5; 3 and 4 join 0 and 2.
    ASSERT_EQ(mesh->mNumVertices, 4u);
    EXPECT_EQ(Indices(*mesh), (std::vector<unsigned>{3, 0, 2, 0, 1, 2}));
    const aiVector3D expectedPositions[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const float expectedMorphZ[] = {0, 1, 2, 5};
    for (unsigned v = 0; v < 4; ++v)
    {
        EXPECT_EQ(mesh->mVertices[v], expectedPositions[v]) << v;
        EXPECT_EQ(mesh->mAnimMeshes[0]->mVertices[v].z, expectedMorphZ[v]) << v;
    }
    EXPECT_EQ(mesh->mAnimMeshes[0]->mNumVertices, 4u);
    // Each bone keeps the weights of kept vertices, in their order; 3, 4 and 6 are gone.
    ASSERT_EQ(mesh->mBones[0]->mNumWeights, 2u);
    EXPECT_EQ(mesh->mBones[0]->mWeights[0].mVertexId, 0u);
    EXPECT_EQ(mesh->mBones[0]->mWeights[1].mVertexId, 1u);
    ASSERT_EQ(mesh->mBones[1]->mNumWeights, 2u);
    EXPECT_EQ(mesh->mBones[1]->mWeights[0].mVertexId, 3u);
    EXPECT_EQ(mesh->mBones[1]->mWeights[0].mWeight, 0.75f);
    EXPECT_EQ(mesh->mBones[1]->mWeights[1].mVertexId, 2u);
}

TEST(VertexJoin, SignedZeroIsOnePositionAndJoinedScenesAreMarkedIndexed)
{
    AiSceneBuilder builder;
    std::vector<aiVector3D> corners = QuadCorners();
    corners[3] = aiVector3D(-0.0f, 0.0f, -0.0f);
    builder.AddMesh(builder.Root(), "quad", corners, {0, 1, 2, 3, 4, 5});
    size_t before = 0, after = 0;
    VertexJoin().JoinScene(*builder.Scene(), &before, &after);
    EXPECT_EQ(before, 6u);
    EXPECT_EQ(after, 4u);
    EXPECT_TRUE(builder.Scene()->mFlags & AI_SCENE_FLAGS_NON_VERBOSE_FORMAT);
}

TEST(VertexJoin, MeshesThatDoNotFitTheirVerticesAreLeftAsTheyAre)
{
    const struct
    {
        const char* name;
        std::function<void(aiMesh&)> spoil;
    } cases[] = {
        {"face index beyond the vertices", [](aiMesh& m) { m.mFaces[1].mIndices[2] = 6; }},
        {"morph set of another length",
         [](aiMesh& m) {
             aiAnimMesh* morph = Assimp::aiCreateAnimMesh(&m);
             morph->mNumVertices = 5;
             m.mAnimMeshes = new aiAnimMesh*[1]{morph};
             m.mNumAnimMeshes = 1;
         }},
        {"no faces",
         [](aiMesh& m) {
             delete[] m.mFaces;
             m.mFaces = nullptr;
             m.mNumFaces = 0;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AiSceneBuilder builder;
        aiMesh* mesh = builder.AddMesh(builder.Root(), "quad", QuadCorners(), {0, 1, 2, 3, 4, 5});
        c.spoil(*mesh);
        EXPECT_FALSE(VertexJoin().JoinMesh(*mesh));
        EXPECT_EQ(mesh->mNumVertices, 6u);
    }
}

TEST(VertexJoin, ReadGivesAssimpsJoinedSceneOnFixturesAndGeneratedAvatars)
{
    // Models without colour or later-UV seams, where Assimp's own join is right.
    const std::string fixtures = VELQUOR_FIXTURES_DIR "/";
    const std::string models[] = {fixtures + "several_meshes_materials.dae",
                                  fixtures + "skinned_two_bones.dae",
                                  fixtures + "halvane_extension.dae",
                                  fixtures + "textured_relative.dae",
                                  fixtures + "uv_sets_tangents.dae",
                                  fixtures + "vertex_coloured.dae",
                                  VELQUOR_SMALL_AVATAR,
                                  VELQUOR_LARGE_AVATAR};
    for (const std::string& model : models)
        EXPECT_TRUE(CompareWithAssimpsJoin(model)) << model << " is not readable";
}

TEST(VertexJoin, AssimpsStepsSplitAroundItsJoinGiveItsWholeRead)
{
    // Shows where the join sits in Assimp's fixed order of steps: run apart, the passes before
    // and after it give what one read with every flag gives (the last step reorders vertices,
    // so a join placed after it would number them otherwise).
    const std::string fixtures = VELQUOR_FIXTURES_DIR "/";
    for (const std::string& model : {fixtures + "several_meshes_materials.dae", fixtures + "uv_sets_tangents.dae",
                                     fixtures + "skinned_two_bones.dae", std::string(VELQUOR_SMALL_AVATAR)})
    {
        SCOPED_TRACE(model);
        Assimp::Importer whole, split;
        const aiScene* expected = ReadWithAssimpsJoin(whole, model);
        const aiScene* passes = ReadInAssimpsThreePasses(split, model);
        ASSERT_TRUE(expected && passes);
        ExpectSameScene(*passes, *expected);
    }
}

TEST(VertexJoin, LargeMeshSplitCountsJoinedVerticesNotFaceCorners)
{
    // A flat grid of 410 x 410 positions as a binary PLY whose every triangle lists vertices of
    // its own: 1,003,686 face corners (above Assimp's split limit of 1,000,000) that join into
    // 168,100 vertices, so the mesh must stay whole, as in Assimp's own read.
    const unsigned side = 410;
    QByteArray ply = "ply\nformat binary_little_endian 1.0\nelement vertex " +
                     QByteArray::number(6 * (side - 1) * (side - 1)) +
                     "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                     QByteArray::number(2 * (side - 1) * (side - 1)) +
                     "\nproperty list uchar int vertex_indices\nend_header\n";
    const auto append = [&](const auto& value) { ply.append(reinterpret_cast<const char*>(&value), sizeof value); };
    for (unsigned r = 0; r + 1 < side; ++r)
        for (unsigned c = 0; c + 1 < side; ++c)
            for (const auto& corner : {std::make_pair(0u, 0u), {1u, 0u}, {1u, 1u}, {0u, 0u}, {1u, 1u}, {0u, 1u}})
            {
                append(static_cast<float>(c + corner.first));
                append(static_cast<float>(r + corner.second));
                append(0.0f);
            }
    for (int32_t f = 0; f < static_cast<int32_t>(2 * (side - 1) * (side - 1)); ++f)
    {
        append(static_cast<unsigned char>(3));
        for (int32_t i = 0; i < 3; ++i)
            append(3 * f + i);
    }

    Assimp::Importer ours, assimps, unsplit;
    AssimpSceneReader::JoinCounts counts;
    const aiScene* joined = AssimpSceneReader::ReadMemory(ours, ply.constData(), ply.size(), ".ply", &counts);
    ASSERT_TRUE(joined) << ours.GetErrorString();
    EXPECT_EQ(counts.before, 1003686u);
    EXPECT_EQ(counts.after, 168100u);
    ASSERT_EQ(joined->mNumMeshes, 1u);
    EXPECT_EQ(joined->mMeshes[0]->mNumVertices, 168100u);
    assimps.SetPropertyInteger(AssimpReadSettings::removedPrimitivesProperty, AssimpReadSettings::removedPrimitives);
    const aiScene* expected =
        assimps.ReadFileFromMemory(ply.constData(), ply.size(), AssimpReadSettings::postProcessFlags, ".ply");
    ASSERT_TRUE(expected);
    ExpectSameScene(*joined, *expected);
    // Without the first pass's limit the split would have cut the unjoined mesh in two.
    unsplit.SetPropertyInteger(AssimpReadSettings::removedPrimitivesProperty, AssimpReadSettings::removedPrimitives);
    const aiScene* cut =
        unsplit.ReadFileFromMemory(ply.constData(), ply.size(), AssimpReadSettings::beforeJoinFlags, ".ply");
    ASSERT_TRUE(cut);
    EXPECT_GT(cut->mNumMeshes, 1u);
}

TEST(VertexJoin, ReadGivesAssimpsJoinedSceneOnTheCorpus)
{
    const QString directory = CorpusDirectory();
    const QStringList models = CorpusModels(directory);
    if (models.isEmpty())
        GTEST_SKIP() << "no corpus at " << directory.toStdString() << ": its models are not compared";
    for (const QString& name : models)
        CompareWithAssimpsJoin((directory + "/" + name).toStdString());
}

TEST(VertexJoin, EveryFaceCornerKeepsItsColourAndUvValuesAcrossSeams)
{
    for (const char* fixture : {"colour_seam.dae", "second_uv_seam.dae"})
    {
        SCOPED_TRACE(fixture);
        const std::string path = std::string(VELQUOR_FIXTURES_DIR "/") + fixture;
        Assimp::Importer unjoined, ours, assimps;
        const aiScene* read = ReadUnjoined(unjoined, path);
        AssimpSceneReader::JoinCounts counts;
        const aiScene* joined = AssimpSceneReader::ReadFile(ours, path, &counts);
        const aiScene* assimpJoined = ReadWithAssimpsJoin(assimps, path);
        ASSERT_TRUE(read && joined && assimpJoined);

        EXPECT_EQ(counts.before, 6u);
        EXPECT_EQ(counts.after, 6u); // the two diagonal corners differ in their seam values
        EXPECT_EQ(DrawnFaces(*joined), DrawnFaces(*read));
        // The fixture shows the fault of Assimp 5.2.5's join: it merges the seam corners.
        EXPECT_NE(DrawnFaces(*assimpJoined), DrawnFaces(*read));
    }
}

TEST(VertexJoin, JoinsAsTheFirstAgreeingKeptVertexSearchedOneByOne)
{
    // Vertices that agree with two kept vertices (each within the tolerance of it, the two
    // beyond it of each other) join the first; NaN and infinite positions join nothing.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE("mesh " + std::to_string(round));
        std::mt19937 same = random; // draws the same mesh again
        std::unique_ptr<aiMesh> before(RandomMesh(random)), joined(RandomMesh(same));
        ASSERT_TRUE(VertexJoin().JoinMesh(*joined));
        ExpectJoinedOneByOne(*before, *joined);
    }
}

TEST(VertexJoin, EveryBoneWeightOfAVertexOutlastsTheRead)
{
    // The mesh step chooses a vertex's four weights from all of them, so no step may cut them.
    // The two-bone strip; the quad whose first vertex has five entries of four bones, one bone
    // listed twice; the same quad whose first vertex has five bones.
    QFile stripFile(FixturePath("skinned_two_bones.dae")), quadFile(FixturePath("repeated_bone_weights.dae"));
    ASSERT_TRUE(stripFile.open(QIODevice::ReadOnly) && quadFile.open(QIODevice::ReadOnly));
    const QByteArray strip = stripFile.readAll();
    const QByteArray repeats = quadFile.readAll();
    QByteArray crowded = repeats;
    crowded.replace("<v>0 1 1 2 2 2 1 3 3 4", "<v>0 1 1 2 2 2 4 3 3 4");
    ASSERT_NE(crowded, repeats);
    const struct
    {
        const QByteArray& model;
        unsigned mostWeights;
    } cases[] = {{strip, 2}, {repeats, 4}, {crowded, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mostWeights);
        Assimp::Importer ours;
        const aiScene* joined = AssimpSceneReader::ReadMemory(ours, c.model.constData(), c.model.size(), ".dae");
        ASSERT_TRUE(joined);
        const aiMesh& mesh = *joined->mMeshes[0];
        std::vector<unsigned> weightsPerVertex(mesh.mNumVertices);
        for (unsigned b = 0; b < mesh.mNumBones; ++b)
            for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w)
                ++weightsPerVertex[mesh.mBones[b]->mWeights[w].mVertexId];
        EXPECT_EQ(*std::max_element(weightsPerVertex.begin(), weightsPerVertex.end()), c.mostWeights);
    }
}

TEST(VertexJoin, RepeatedEntriesOfABoneForAVertexAreAddedUpBeforeTheWeightLimit)
{
    // Counted twice, Bone1's two entries of the origin's vertex made Assimp's weight limit drop
    // Bone3 and scale the others by 1 / 0.95, and Bone0 took two of Ogre's four places at (1 0 0).
    Assimp::Importer assimp;
    const aiScene* scene = AssimpSceneReader::ReadFile(assimp, VELQUOR_FIXTURES_DIR "/repeated_bone_weights.dae");
    ASSERT_TRUE(scene) << assimp.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh& mesh = *scene->mMeshes[0];
    using Weights = std::vector<std::pair<std::string, float>>;
    std::vector<Weights> byVertex(mesh.mNumVertices);
    for (unsigned b = 0; b < mesh.mNumBones; ++b)
        for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w)
            byVertex.at(mesh.mBones[b]->mWeights[w].mVertexId)
                .emplace_back(mesh.mBones[b]->mName.C_Str(), mesh.mBones[b]->mWeights[w].mWeight);
    const struct
    {
        aiVector3D position;
        Weights weights;
    } expected[] = {
        {{0, 0, 0}, {{"Bone0", 0.4f}, {"Bone1", 0.35f}, {"Bone2", 0.2f}, {"Bone3", 0.05f}}},
        {{1, 0, 0}, {{"Bone0", 1.0f}}},
        {{1, 1, 0}, {{"Bone4", 1.0f}}},
        {{0, 1, 0}, {{"Bone2", 0.6f}, {"Bone3", 0.4f}}},
    };
    ASSERT_EQ(mesh.mNumVertices, 4u);
    for (const auto& vertex : expected)
    {
        const unsigned v = static_cast<unsigned>(
            std::find(mesh.mVertices, mesh.mVertices + mesh.mNumVertices, vertex.position) - mesh.mVertices);
        ASSERT_LT(v, mesh.mNumVertices);
        Weights weights = byVertex[v];
        std::sort(weights.begin(), weights.end());
        ASSERT_EQ(weights.size(), vertex.weights.size()) << "vertex " << v;
        for (size_t i = 0; i < weights.size(); ++i)
        {
            EXPECT_EQ(weights[i].first, vertex.weights[i].first) << "vertex " << v;
            EXPECT_FLOAT_EQ(weights[i].second, vertex.weights[i].second) << "vertex " << v;
        }
    }
}

TEST(VertexJoin, RepeatedEntriesAreAddedUpInMeshesLeftAsTheyAre)
{
    // A face index beyond the vertices leaves the mesh unjoined; its bone's weights out of vertex order.
    AiSceneBuilder builder;
    aiMesh* mesh = builder.AddMesh(builder.Root(), "quad", QuadCorners(), {0, 1, 2, 3, 4, 6});
    builder.AddBone(mesh, "Bone", {{4, 0.25f}, {1, 1.0f}, {4, 0.5f}, {0, 1.0f}, {4, 0.25f}, {9, 1.0f}});
    VertexJoin().JoinScene(*builder.Scene());
    const aiBone& bone = *mesh->mBones[0];
    const std::vector<aiVertexWeight> expected = {{4, 1.0f}, {1, 1.0f}, {0, 1.0f}, {9, 1.0f}};
    ASSERT_EQ(bone.mNumWeights, expected.size());
    for (size_t w = 0; w < expected.size(); ++w)
        EXPECT_TRUE(bone.mWeights[w] == expected[w]) << w;
}
