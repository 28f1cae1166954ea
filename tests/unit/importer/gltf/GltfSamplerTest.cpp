// glTF's sampling rules against values worked out by hand.
#include "importer/gltf/GltfSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Interpolation = GltfSampler::Interpolation;

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t c = 0; c < actual.size(); ++c)
        EXPECT_NEAR(actual[c], expected[c], 1e-12) << "component " << c;
}

// The same rotation: q and -q turn alike.
void ExpectSameRotation(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), 4u);
    const double dot = actual[0] * expected[0] + actual[1] * expected[1] + actual[2] * expected[2] + actual[3] * expected[3];
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-12);
}

// A cubic spline of one key interval of 2 s from (0, 1, 0) to (0, 1, 0), leaving along +x
// and arriving from +x (in-tangent, value, out-tangent per key).
GltfSampler Spline(double start)
{
    return GltfSampler({start, start + 2.0}, {0, 0, 0, 0, 1, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0, 0}, 3,
                       Interpolation::CubicSpline, false);
}
} // namespace

TEST(GltfSampler, VectorsHeldSteppedInterpolatedAndSplined)
{
    const GltfSampler linear({0.0, 2.0}, {0, 0, 0, 2, 4, 6}, 3, Interpolation::Linear, false);
    const GltfSampler step({0.0, 1.0}, {0, 0, 0, 0, 0.5, 0}, 3, Interpolation::Step, false);
    const struct
    {
        const char* name;
        const GltfSampler& sampler;
        double seconds;
        std::vector<double> expected;
    } cases[] = {
        {"linear, a quarter of the way", linear, 0.5, {0.5, 1, 1.5}},
        {"linear before the first key: the first value", linear, -1.0, {0, 0, 0}},
        {"linear after the last key: the last value", linear, 3.0, {2, 4, 6}},
        {"step just before the next key: still the first", step, 0.999, {0, 0, 0}},
        {"step on the next key", step, 1.0, {0, 0.5, 0}},
        {"step after the last key", step, 7.0, {0, 0.5, 0}},
        // Hermite bases at a quarter: 0.84375, 0.140625, 0.15625, -0.046875, the tangents
        // times the interval of 2 s: x = 2 * (0.140625 * 1 + -0.046875 * -1).
        {"spline at a quarter", Spline(0.0), 0.5, {0.375, 1, 0}},
        {"spline halfway", Spline(0.0), 1.0, {0.5, 1, 0}},
        {"spline on its keys: their values, not their tangents", Spline(0.0), 2.0, {0, 1, 0}},
        {"spline before its first key", Spline(0.0), -0.5, {0, 1, 0}},
        {"spline of keys at 1 and 3 s: the interval is what scales the tangents", Spline(1.0), 1.5, {0.375, 1, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectNear(c.sampler.At(c.seconds), c.expected);
    }
}

TEST(GltfSampler, RotationsSlerpAlongTheShorterArcAndComeNormalised)
{
    const double s = std::sin(M_PI / 4);
    const double eighth[] = {0, 0, std::sin(M_PI / 8), std::cos(M_PI / 8)};
    const std::vector<double> eighthTurn(eighth, eighth + 4);
    const GltfSampler quarterTurn({0.0, 2.0}, {0, 0, 0, 1, 0, 0, s, s}, 4, Interpolation::Linear, true);
    // The same end rotation with the opposite sign: the shorter arc is still the eighth turn.
    const GltfSampler opposite({0.0, 2.0}, {0, 0, 0, 1, 0, 0, -s, -s}, 4, Interpolation::Linear, true);
    ExpectSameRotation(quarterTurn.At(1.0), eighthTurn);
    ExpectSameRotation(opposite.At(1.0), eighthTurn);
    // A third of the way: 30 degrees, where a normalised straight blend would give more.
    const double sixth[] = {0, 0, std::sin(M_PI / 12), std::cos(M_PI / 12)};
    ExpectSameRotation(quarterTurn.At(2.0 / 3.0), std::vector<double>(sixth, sixth + 4));

    // A spline of rotations leaves the unit sphere between keys; the value comes back onto it.
    const std::vector<double> zero{0, 0, 0, 0};
    std::vector<double> keys = zero;                 // in-tangent
    keys.insert(keys.end(), {0, 0, 0, 1});           // no turn
    keys.insert(keys.end(), zero.begin(), zero.end()); // out-tangent
    keys.insert(keys.end(), zero.begin(), zero.end());
    keys.insert(keys.end(), {0, 0, s, s});           // a quarter turn
    keys.insert(keys.end(), zero.begin(), zero.end());
    const GltfSampler spline({0.0, 1.0}, keys, 4,
                             Interpolation::CubicSpline, true);
    const std::vector<double> half = spline.At(0.5);
    EXPECT_NEAR(half[0] * half[0] + half[1] * half[1] + half[2] * half[2] + half[3] * half[3], 1.0, 1e-12);
    ExpectSameRotation(half, {0, 0, 0.5 * s / std::sqrt(0.25 * s * s + (0.5 + 0.5 * s) * (0.5 + 0.5 * s)),
                              (0.5 + 0.5 * s) / std::sqrt(0.25 * s * s + (0.5 + 0.5 * s) * (0.5 + 0.5 * s))});
}
