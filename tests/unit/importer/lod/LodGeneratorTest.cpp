#include "importer/lod/LodGenerator.h"
#include "importer/lod/SubMeshSimplifier.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/importer/lod/LodTestMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace
{
using Triangle = std::array<std::uint32_t, 3>;

// The triangles of an index list, each turned to start at its smallest index (the winding
// kept), sorted.
std::vector<Triangle> TriangleSet(const std::vector<std::uint32_t>& indices)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        Triangle t{indices[i], indices[i + 1], indices[i + 2]};
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        triangles.push_back(t);
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

LodResult Generated(const LodInput& input, const LodSettings& settings = LodSettings())
{
    LodResult result;
    EXPECT_TRUE(LodGenerator::Generate(input, settings, result));
    return result;
}

struct MeshCase
{
    const char* name;
    LodInput input;
    std::vector<size_t> triangles; // per level, the full one first
    int notes;
};
} // namespace

// Each mesh's levels: their triangle counts, a note for each level kept short or dropped, no
// boundary edge the full mesh lacks, and errors and distances that grow from level to level.
TEST(LodGenerator, LevelsOfSmallMeshes)
{
    TestFramework framework;
    const auto bends = {LodTestMeshes::BentCylinder(45), LodTestMeshes::BentCylinder(90)};
    const MeshCase cases[] = {
        // The blend between the bones and the UV seam are kept whole: the second level falls
        // short, the last cannot save enough.
        {"blended cylinder", {{LodTestMeshes::SkinnedCylinder(32, 32)}, bends}, {2112, 1056, 620}, 2},
        {"split cylinder", {{LodTestMeshes::SkinnedCylinder(32, 32, true)}, bends}, {2112, 1056, 528, 310}, 1},
        // Its rim of 32 edges is kept: at least 30 triangles.
        {"flat grid", {{LodTestMeshes::FlatGrid(8)}, {}}, {128, 64, 32}, 1},
        {"two triangles", {{LodTestMeshes::TwoTriangles()}, {}}, {2}, 3},
        {"no triangles", {{LodTestMeshes::NoTriangles()}, {}}, {}, 0},
        {"two submeshes", {{LodTestMeshes::SkinnedCylinder(32, 32, true), LodTestMeshes::FlatGrid(8)}, bends},
         {2240, 1120, 560, 340}, 1},
    };
    for (const MeshCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const LodResult result = Generated(c.input);
        std::vector<size_t> triangles;
        for (const LodLevel& level : result.levels)
            triangles.push_back(level.triangles);
        EXPECT_EQ(triangles, c.triangles);
        EXPECT_EQ(result.notes.size(), c.notes) << result.notes.join("\n").toStdString();
        EXPECT_TRUE(framework.Log().LinesStartingWith("Error").isEmpty());
        if (result.levels.empty())
            continue;
        EXPECT_EQ(result.levels[0].maxError, 0);
        EXPECT_EQ(result.levels[0].distance, 0);
        for (size_t l = 1; l < result.levels.size(); ++l)
        {
            const LodLevel& level = result.levels[l];
            const LodLevel& before = result.levels[l - 1];
            EXPECT_EQ(level.boundaryEdges, result.levels[0].boundaryEdges) << "level " << l;
            // Up to the sampling's noise, far below a pixel at any distance used.
            EXPECT_GE(level.maxError + 1e-3f, before.maxError) << "level " << l;
            EXPECT_GE(level.maxError, level.p99Error) << "level " << l;
            EXPECT_GE(level.distance, before.distance) << "level " << l;
        }
    }
}

// The closed cylinder has no boundary edge at all, at any level.
TEST(LodGenerator, ClosedSkinnedCylinderStaysClosed)
{
    const LodResult result = Generated({{LodTestMeshes::SkinnedCylinder(32, 32)}, {}});
    ASSERT_GT(result.levels.size(), 1u);
    for (const LodLevel& level : result.levels)
        EXPECT_EQ(level.boundaryEdges, 0u);
}

// A bend measured at its pose: without the weights' locks the simplifier thins out the blend
// between the bones, which bends as a straight chord, several times the error of the kept blend;
// at the bind pose alone neither shows much.
TEST(LodGenerator, PosesMeasureWhatTheWeightLocksKeep)
{
    const LodSubMesh cylinder = LodTestMeshes::SkinnedCylinder(32, 32);
    LodSettings unlocked;
    unlocked.weightLockDifference = 1;
    const LodInput bent{{cylinder}, {LodTestMeshes::BentCylinder(90)}};
    const LodResult locked = Generated(bent), free = Generated(bent, unlocked);
    const LodResult bindOnly = Generated({{cylinder}, {}}, unlocked);
    ASSERT_GE(locked.levels.size(), 2u);
    ASSERT_GE(free.levels.size(), 2u);
    EXPECT_GT(free.levels[1].maxError, 4 * locked.levels[1].maxError);
    EXPECT_GT(free.levels[1].maxError, 4 * bindOnly.levels[1].maxError);
    EXPECT_GT(free.levels[1].distance, 4 * locked.levels[1].distance);
}

// Where one bone's vertices meet the other's (the rings either side of the split), no vertex
// moves: each level keeps every one of them.
TEST(LodGenerator, VerticesAtAWeightSplitStay)
{
    const LodSubMesh cylinder = LodTestMeshes::SkinnedCylinder(32, 32, true);
    const LodResult result = Generated({{cylinder}, {}});
    ASSERT_EQ(result.levels.size(), 4u);
    std::set<LodPoint> split;
    for (const LodPoint& p : cylinder.positions)
        if (p[2] > 1.99f && p[2] < 2.2f && std::hypot(p[0], p[1]) > 0.5f)
            split.insert(p);
    ASSERT_EQ(split.size(), 64u); // two rings of 32
    for (const LodLevel& level : result.levels)
    {
        std::set<LodPoint> used;
        for (std::uint32_t index : level.indices[0])
            used.insert(cylinder.positions[index]);
        for (const LodPoint& p : split)
            EXPECT_EQ(used.count(p), 1u) << p[0] << " " << p[1] << " " << p[2];
    }
}

// The full level keeps its triangles (in another order); ordering never adds cache misses.
TEST(LodGenerator, CacheOrderKeepsTrianglesAndLowersMisses)
{
    const LodSubMesh cylinder = LodTestMeshes::SkinnedCylinder(32, 32, true);
    const LodResult result = Generated({{cylinder}, {}});
    ASSERT_FALSE(result.levels.empty());
    EXPECT_EQ(TriangleSet(result.levels[0].indices[0]), TriangleSet(cylinder.indices));
    EXPECT_NE(result.levels[0].indices[0], cylinder.indices);
    for (const LodLevel& level : result.levels)
    {
        EXPECT_LE(level.acmrAfter, level.acmrBefore);
        EXPECT_GT(level.acmrAfter, 0.5f); // the best a triangle list can do
    }
    EXPECT_LT(result.acmrAfter, result.acmrBefore);
}

TEST(LodGenerator, RatiosAreChecked)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<std::vector<double>, const char*> cases[] = {
        {{0.5, 0.25, 0.125}, ""},
        {{0.9}, ""},
        {{}, "no level-of-detail ratios given"},
        {{0.5, 0.5}, "level-of-detail ratios must decrease strictly: 0.5 follows 0.5"},
        {{0.25, 0.5}, "level-of-detail ratios must decrease strictly: 0.5 follows 0.25"},
        {{0.5, 0}, "level-of-detail ratio 0 is outside (0, 1)"},
        {{1}, "level-of-detail ratio 1 is outside (0, 1)"},
        {{1.5, 0.5}, "level-of-detail ratio 1.5 is outside (0, 1)"},
        {{-0.25}, "level-of-detail ratio -0.25 is outside (0, 1)"},
        {{0.5, nan}, "level-of-detail ratio nan is outside (0, 1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LodSettings::RatiosError(c.first).toStdString(), c.second);

    TestFramework framework;
    LodSettings settings;
    settings.ratios = {0.25, 0.5};
    LodResult result;
    EXPECT_FALSE(LodGenerator::Generate({{LodTestMeshes::FlatGrid(2)}, {}}, settings, result));
    EXPECT_TRUE(result.levels.empty());
    EXPECT_EQ(framework.Log().LinesStartingWith("Error"),
              QStringList("Error: Levels of detail: level-of-detail ratios must decrease strictly: 0.5 follows 0.25"));
}

TEST(LodGenerator, BrokenInputIsRefused)
{
    const LodSubMesh grid = LodTestMeshes::FlatGrid(2);
    auto changed = [&grid](auto change) {
        LodSubMesh mesh = grid;
        change(mesh);
        return mesh;
    };
    LodSubMesh weighted = LodTestMeshes::SkinnedCylinder(2, 3);
    const std::pair<LodInput, const char*> cases[] = {
        {{{changed([](LodSubMesh& m) { m.indices.push_back(0); })}, {}}, "submesh 0 has 25 indices, not three a triangle"},
        {{{grid, changed([](LodSubMesh& m) { m.indices[4] = 9; })}, {}}, "submesh 1 uses vertex 9 of 9"},
        {{{changed([](LodSubMesh& m) { m.normals.pop_back(); })}, {}},
         "submesh 0 has 9 vertices but 8 values of one of their attributes"},
        {{{weighted}, {{LodTestMeshes::BentCylinder(10)[0]}}},
         "submesh 0 is weighted to bone 1, which a pose of 1 bones lacks"},
    };
    for (const auto& c : cases)
    {
        TestFramework framework;
        LodResult result;
        EXPECT_FALSE(LodGenerator::Generate(c.first, LodSettings(), result));
        EXPECT_TRUE(result.levels.empty());
        EXPECT_EQ(framework.Log().LinesStartingWith("Error"),
                  QStringList(QStringLiteral("Error: Levels of detail: ") + c.second));
    }
}

// At the switch distance the error covers one pixel of a 1080-pixel view 60 degrees high.
TEST(LodGenerator, SwitchDistanceIsWhereTheErrorCoversOnePixel)
{
    for (float error : {0.001f, 0.5f, 3.0f})
    {
        const float distance = LodGenerator::SwitchDistance(error);
        const float viewHeightAtDistance = 2 * distance * std::tan(float(M_PI) / 6);
        EXPECT_NEAR(error / viewHeightAtDistance * 1080, 1.0f, 1e-5f);
    }
    EXPECT_NEAR(LodGenerator::SwitchDistance(1), 935.3f, 0.1f);
}

TEST(LodGenerator, WeightDifference)
{
    auto weights = [](std::array<std::uint16_t, 4> bones, std::array<float, 4> values) {
        LodBoneWeights w;
        w.bones = bones;
        w.weights = values;
        return w;
    };
    const struct
    {
        LodBoneWeights a, b;
        float difference;
    } cases[] = {
        {weights({0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}), weights({1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}), 0},
        {weights({0, 0, 0, 0}, {1, 0, 0, 0}), weights({1, 0, 0, 0}, {1, 0, 0, 0}), 1},
        {weights({0, 1, 0, 0}, {0.75f, 0.25f, 0, 0}), weights({0, 1, 0, 0}, {0.25f, 0.75f, 0, 0}), 0.5f},
        // Unnormalised, and one bone in two slots.
        {weights({0, 1, 0, 0}, {2, 2, 0, 0}), weights({0, 1, 1, 0}, {0.5f, 0.25f, 0.25f, 0}), 0},
        {weights({2, 3, 0, 0}, {0.5f, 0.5f, 0, 0}), weights({3, 4, 0, 0}, {0.5f, 0.5f, 0, 0}), 0.5f},
        {weights({0, 0, 0, 0}, {0, 0, 0, 0}), weights({0, 0, 0, 0}, {0, 0, 0, 0}), 0},
        {weights({0, 0, 0, 0}, {0, 0, 0, 0}), weights({5, 0, 0, 0}, {1, 0, 0, 0}), 1},
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR(SubMeshSimplifier::WeightDifference(c.a, c.b), c.difference, 1e-6f);
        EXPECT_NEAR(SubMeshSimplifier::WeightDifference(c.b, c.a), c.difference, 1e-6f);
    }
}
