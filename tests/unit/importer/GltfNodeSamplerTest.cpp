// A glTF node's sampler as the animation conversion keys it: the extra keys a linearly
// interpolated track needs for STEP and CUBICSPLINE, the node's own parts where nothing animates
// them, and a bound on the keys of a very long spline.
#include "importer/ChannelSampler.h"
#include "importer/GltfNodeSampler.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Interpolation = GltfSampler::Interpolation;
using Path = GltfAnimationReader::Path;

const QJsonObject node{{"translation", QJsonArray{1, 2, 3}}, {"scale", QJsonArray{2, 2, 2}}};
} // namespace

TEST(GltfNodeSampler, StepHoldsUntilJustBeforeEachKey)
{
    GltfNodeSampler sampler(node);
    sampler.Animate(Path::Translation, GltfSampler({0, 1}, {0, 0, 0, 5, 0, 0}, 3, Interpolation::Step, false));
    EXPECT_EQ(sampler.KeySeconds(), (std::vector<double>{0, 1 - GltfNodeSampler::StepLead, 1}));
    EXPECT_FLOAT_EQ(sampler.At(1 - GltfNodeSampler::StepLead, 1).a4, 0.0f);
    EXPECT_FLOAT_EQ(sampler.At(1, 1).a4, 5.0f);
    // The scale is the node's own: the columns of the rotation, scaled.
    EXPECT_FLOAT_EQ(sampler.At(0.5, 1).a1, 2.0f);
}

TEST(GltfNodeSampler, CubicSplineIsKeyedOnItsCurve)
{
    GltfNodeSampler sampler(node);
    // x from 0 to 1 over one second with an out-tangent of 3 and an in-tangent of 0.
    sampler.Animate(Path::Translation,
                    GltfSampler({0, 1}, {0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 3,
                                Interpolation::CubicSpline, false));
    const std::vector<double> keys = sampler.KeySeconds();
    ASSERT_EQ(keys.size(), GltfNodeSampler::CurvePieces + 1);
    for (double t : keys)
    {
        const double onCurve = (-2 * t * t * t + 3 * t * t) + 3 * (t * t * t - 2 * t * t + t);
        EXPECT_NEAR(sampler.At(t, 1).a4, onCurve, 1e-6) << t;
    }
    // The animated part is the sampler's whole (y is 0, not the node's 2); the others are the node's.
    EXPECT_FLOAT_EQ(sampler.At(0.5, 1).b4, 0.0f);
    EXPECT_FLOAT_EQ(sampler.At(0.5, 1).c3, 2.0f);
}

TEST(GltfNodeSampler, AVeryLongSplineGetsNoMoreKeysThanATrackHolds)
{
    const size_t count = 20000;
    std::vector<double> times(count);
    for (size_t k = 0; k < count; ++k)
        times[k] = 0.01 * k;
    GltfNodeSampler sampler(node);
    sampler.Animate(Path::Rotation, GltfSampler(times, std::vector<double>(3 * 4 * count, 0.5), 4,
                                                Interpolation::CubicSpline, true));
    const std::vector<double> keys = sampler.KeySeconds();
    EXPECT_LE(keys.size(), size_t(ChannelSampler::MaxKeys) + count);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}
