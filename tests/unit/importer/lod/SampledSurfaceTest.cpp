#include "importer/lod/SampledSurface.h"

#include <gtest/gtest.h>

namespace
{
// A unit square in the plane z, of two triangles, optionally with a bump: its centre raised.
std::vector<LodTriangle> Square(float z, float bump = 0)
{
    if (bump == 0)
        return {{{{0, 0, z}, {1, 0, z}, {1, 1, z}}}, {{{0, 0, z}, {1, 1, z}, {0, 1, z}}}};
    const LodPoint c{0.5f, 0.5f, z + bump};
    const LodPoint corners[] = {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}};
    std::vector<LodTriangle> triangles;
    for (int k = 0; k < 4; ++k)
        triangles.push_back({corners[k], corners[(k + 1) % 4], c});
    return triangles;
}

std::vector<LodPoint> Corners(const std::vector<LodTriangle>& triangles)
{
    std::vector<LodPoint> corners;
    for (const auto& triangle : triangles)
        corners.insert(corners.end(), triangle.begin(), triangle.end());
    return corners;
}
} // namespace

// Both ways: the bump's tip is 0.25 from the flat square, whose samples are all within that
// (the tip is among the corners, which area samples would hardly meet).
TEST(SampledSurface, DistancesBothWays)
{
    const struct
    {
        const char* name;
        std::vector<LodTriangle> a, b;
        float largest, p99Low, p99High;
    } cases[] = {
        {"same", Square(0), Square(0), 0, 0, 0},
        {"lifted", Square(0), Square(0.5f), 0.5f, 0.5f, 0.5f},
        {"bumped", Square(0), Square(0, 0.25f), 0.25f, 0.2f, 0.25f},
        {"bumped the other way", Square(0, 0.25f), Square(0), 0.25f, 0.2f, 0.25f},
        {"far", Square(0), Square(100), 100, 100, 100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SampledSurface a(c.a, Corners(c.a), 1000), b(c.b, Corners(c.b), 1000);
        const SurfaceDeviation deviation = SampledSurface::Between(a, b);
        EXPECT_NEAR(deviation.largest, c.largest, 0.01f);
        EXPECT_GE(deviation.p99, c.p99Low - 1e-4f);
        EXPECT_LE(deviation.p99, c.p99High + 1e-4f);
    }
}

TEST(SampledSurface, EmptySurfaceHasNoDistance)
{
    const SampledSurface empty({}, {}, 100), square(Square(0), Corners(Square(0)), 100);
    EXPECT_EQ(SampledSurface::Between(empty, empty).largest, 0);
    EXPECT_EQ(SampledSurface::Between(square, empty).largest, 0);
}
