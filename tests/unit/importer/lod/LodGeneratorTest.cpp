#include "importer/lod/LodGenerator.h"
#include "importer/lod/SubMeshSimplifier.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/importer/lod/LodTestMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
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
    const LodSubMesh split = LodTestMeshes::SkinnedCylinder(32, 32, LodTestMeshes::Weighting::SharpSplit);
    const MeshCase cases[] = {
        // The UV seam is kept whole: the last level's 33 positions of it, within reach.
        {"blended cylinder", {{LodTestMeshes::SkinnedCylinder(32, 32)}, bends}, {2112, 1056, 528, 270}, 0},
        {"split cylinder", {{split}, bends}, {2112, 1056, 528, 264}, 0},
        // Its rim of 32 edges is kept: at least 30 triangles.
        {"flat grid", {{LodTestMeshes::FlatGrid(8)}, {}}, {128, 64, 32}, 1},
        // Every corner its own vertex: simplified over the welded positions all the same.
        {"flat-shaded sphere", {{LodTestMeshes::Unshared(LodTestMeshes::Sphere(16, 32))}, {}}, {960, 480, 240, 172}, 1},
        {"hard-edged cube", {{LodTestMeshes::HardEdgedCube(4)}, {}}, {192, 96, 48, 24}, 0},
        {"two triangles", {{LodTestMeshes::TwoTriangles()}, {}}, {2}, 3},
        {"no triangles", {{LodTestMeshes::NoTriangles()}, {}}, {}, 0},
        {"submeshes without triangles or vertices beside one with",
         {{LodTestMeshes::NoTriangles(), LodTestMeshes::FlatGrid(8), LodSubMesh()}, {}}, {128, 64, 32}, 1},
        {"two submeshes", {{split, LodTestMeshes::FlatGrid(8)}, bends},
         {2240, 1120, 560, 294}, 0},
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

// A bend measured at its pose: levels made at the bind pose (no poses given) thin out the
// blend between the bones, straight there, which then bends as a straight chord, several times
// the error of the levels made at the pose where the cylinder bends.
TEST(LodGenerator, LevelsAreMadeWhereTheMeshBends)
{
    using LodTestMeshes::Weighting;
    for (Weighting weighting : {Weighting::MiddleBlend, Weighting::WholeLength})
    {
        SCOPED_TRACE(int(weighting));
        const LodSubMesh cylinder = LodTestMeshes::SkinnedCylinder(32, 32, weighting);
        const LodInput bent{{cylinder}, {LodTestMeshes::BentCylinder(20), LodTestMeshes::BentCylinder(90)}};
        const LodResult atBend = Generated(bent);
        LodResult atBind;
        ASSERT_TRUE(LodGenerator::MakeLevels({{cylinder}, {}}, LodSettings(), atBind));
        LodGenerator::MeasureLevels(bent, LodSettings(), atBind);
        ASSERT_EQ(atBend.levels.size(), 4u);
        ASSERT_EQ(atBind.levels.size(), 4u);
        for (size_t l = 1; l < 4; ++l)
        {
            EXPECT_NEAR(double(atBend.levels[l].triangles), double(atBind.levels[l].triangles),
                        0.1 * atBind.levels[l].triangles)
                << "level " << l;
            EXPECT_GT(atBind.levels[l].maxError, 4 * atBend.levels[l].maxError) << "level " << l;
        }
    }
}

// A mesh whose every vertex is blended between two bones (the common avatar) simplifies to
// each ratio, stays closed, and holds its shape when posed either way: the last level, of 264
// triangles for a cylinder of 32 x 32 quads bent by 60 degrees, within 5 % of the diagonal.
TEST(LodGenerator, FullyBlendedMeshReachesItsRatios)
{
    const LodSubMesh cylinder = LodTestMeshes::SkinnedCylinder(32, 32, LodTestMeshes::Weighting::WholeLength);
    const LodResult result =
        Generated({{cylinder}, {LodTestMeshes::BentCylinder(-45), LodTestMeshes::BentCylinder(60)}});
    ASSERT_EQ(result.levels.size(), 4u);
    EXPECT_TRUE(result.notes.isEmpty()) << result.notes.join("\n").toStdString();
    const double ratios[] = {1, 0.5, 0.25, 0.125};
    const float mostError[] = {0, 0.005f, 0.02f, 0.05f};
    for (size_t l = 0; l < 4; ++l)
    {
        const LodLevel& level = result.levels[l];
        EXPECT_NEAR(double(level.triangles), ratios[l] * 2112, 0.1 * ratios[l] * 2112) << "level " << l;
        EXPECT_EQ(level.boundaryEdges, 0u) << "level " << l;
        EXPECT_LE(level.maxError, mostError[l]) << "level " << l;
    }
}

// What the simplifier cannot weigh stays: every level keeps each of these positions.
TEST(LodGenerator, KeptPositionsStayInEveryLevel)
{
    using LodTestMeshes::Weighting;
    auto onSide = [](const LodPoint& p) { return std::hypot(p[0], p[1]) > 0.5f; };
    const struct
    {
        const char* name;
        Weighting weighting;
        std::function<bool(const LodPoint&)> kept;
        size_t positions;
    } cases[] = {
        // The UV seam: the side's column at angle 0, on each of its 33 rings.
        {"UV seam", Weighting::SharpSplit, [&](const LodPoint& p) { return onSide(p) && p[1] == 0 && p[0] > 0; }, 33},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const LodSubMesh cylinder = LodTestMeshes::SkinnedCylinder(32, 32, c.weighting);
        // Simplified at the pose, where the kept positions have moved.
        const LodResult result = Generated({{cylinder}, {LodTestMeshes::BentCylinder(90)}});
        ASSERT_GE(result.levels.size(), 3u);
        std::set<LodPoint> kept;
        for (const LodPoint& p : cylinder.positions)
            if (c.kept(p))
                kept.insert(p);
        ASSERT_EQ(kept.size(), c.positions);
        for (const LodLevel& level : result.levels)
        {
            std::set<LodPoint> used;
            for (std::uint32_t index : level.indices[0])
                used.insert(cylinder.positions[index]);
            for (const LodPoint& p : kept)
                EXPECT_EQ(used.count(p), 1u) << p[0] << " " << p[1] << " " << p[2];
        }
    }
}

// Each corner of a simplified hard-edged cube takes the vertex of the face its triangle lies on:
// the face's normal, where the other vertices at a cube edge's positions are a right angle off.
TEST(LodGenerator, HardEdgedCornersKeepTheirFace)
{
    const LodSubMesh cube = LodTestMeshes::HardEdgedCube(4);
    const LodResult result = Generated({{cube}, {}});
    ASSERT_GE(result.levels.size(), 2u);
    for (size_t l = 1; l < result.levels.size(); ++l)
    {
        const auto& indices = result.levels[l].indices[0];
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
        {
            const LodPoint &a = cube.positions[indices[t]], &b = cube.positions[indices[t + 1]],
                           &c = cube.positions[indices[t + 2]];
            const LodPoint u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const LodPoint n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length == 0) // the simplifier leaves a few triangles of no area along the edges
                continue;
            for (size_t k = 0; k < 3; ++k)
            {
                const LodPoint& normal = cube.normals[indices[t + k]];
                EXPECT_GT((n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2]) / length, 0.99f)
                    << "level " << l << " triangle " << t / 3 << " corner " << k;
            }
        }
    }
}

// The full level keeps its triangles (in another order); ordering never adds cache misses.
TEST(LodGenerator, CacheOrderKeepsTrianglesAndLowersMisses)
{
    const LodSubMesh cylinder = LodTestMeshes::SkinnedCylinder(32, 32, LodTestMeshes::Weighting::SharpSplit);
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
    std::vector<LodMatrix> endless = LodTestMeshes::BentCylinder(10);
    endless[1][3] = std::numeric_limits<float>::infinity();
    const std::pair<LodInput, const char*> cases[] = {
        {{{changed([](LodSubMesh& m) { m.indices.push_back(0); })}, {}},
         "submesh 0 has 25 indices, not three a triangle"},
        {{{grid, changed([](LodSubMesh& m) { m.indices[4] = 9; })}, {}}, "submesh 1 uses vertex 9 of 9"},
        {{{changed([](LodSubMesh& m) { m.normals.pop_back(); })}, {}},
         "submesh 0 has 9 vertices but 8 values of one of their attributes"},
        {{{weighted}, {{LodTestMeshes::BentCylinder(10)[0]}}},
         "submesh 0 is weighted to bone 1, which a pose of 1 bones lacks"},
        {{{changed([](LodSubMesh& m) { m.positions[7][1] = std::numeric_limits<float>::quiet_NaN(); })}, {}},
         "submesh 0 has a position that is not finite (vertex 7)"},
        {{{weighted}, {LodTestMeshes::BentCylinder(10), endless}},
         "pose 1 has a matrix of a number that is not finite"},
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
