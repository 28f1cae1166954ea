// Animation conversion: the channel sampler on its own, then whole animations and clips
// built on an Ogre skeleton. Times in the scenes are in milliseconds with a tick rate of
// 1000, as Assimp 5.2 reports COLLADA animations; Ogre lengths and key times are seconds.
#include "importer/ChannelSampler.h"
#include "importer/KeyframeThinning.h"
#include "importer/VelquorVadaRuravIzizod.h"
#include "platform/render/OgreAssetSupport.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/importer/ModelTestSupport.h"
#include "tests/unit/importer/AiSceneBuilder.h"
#include "tests/support/QtPrinters.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreBone.h>
#include <OgreKeyFrame.h>
#include <OgreSkeletonManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
aiVectorKey PositionKey(double time, float x, float y = 0.0f, float z = 0.0f)
{
    return aiVectorKey(time, aiVector3D(x, y, z));
}

aiQuatKey RotationKey(double time, float degreesZ)
{
    return aiQuatKey(time, AiSceneBuilder::QuaternionZ(degreesZ));
}

aiVector3D Apply(const aiMatrix4x4& m, const aiVector3D& v)
{
    return m * v;
}

bool Near(const aiVector3D& a, const aiVector3D& b, float tolerance = 1e-4f)
{
    return (a - b).Length() < tolerance;
}

std::string Text(const aiVector3D& v)
{
    return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
}

// One channel on its own, for the sampler.
struct Channel
{
    AiSceneBuilder builder;
    aiNodeAnim* channel;

    Channel(const std::vector<aiVectorKey>& positions, const std::vector<aiQuatKey>& rotations = {},
            const std::vector<aiVectorKey>& scalings = {})
    {
        aiAnimation* animation = builder.AddAnimation("a", 0, 1000);
        channel = builder.AddChannel(animation, "Node", positions, rotations, scalings);
    }
};
} // namespace

TEST(ChannelSampler, SampleStepsAndTimes)
{
    struct Case
    {
        const char* name;
        double length;
        unsigned minimum;
        unsigned steps;
    };
    const std::vector<Case> cases{
        {"short whole animation: the minimum", 2.0, 299, 299},
        {"long whole animation: 30 per second", 400.0, 299, 12000},
        {"a part of a step rounds up", 9.97, 299, 300},
        {"zero length: the minimum", 0.0, 299, 299},
        {"short clip", 1.0, 100, 100},
        {"long clip", 5.0, 100, 150},
        {"absurd length: capped", 1e12, 100, ChannelSampler::MaxSteps},
        {"not a number: the minimum", std::nan(""), 100, 100},
        {"negative: the minimum", -3.0, 100, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChannelSampler::SampleSteps(c.length, c.minimum), c.steps);
    }
    // Both ends included, the last exactly at the end even where the division rounds.
    EXPECT_EQ(ChannelSampler::SampleTime(10.0, 0.7, 0, 299), 10.0);
    EXPECT_DOUBLE_EQ(ChannelSampler::SampleTime(10.0, 0.7, 100, 299), 10.0 + 70.0 / 299);
    EXPECT_EQ(ChannelSampler::SampleTime(10.1, 0.7, 299, 299), 10.1 + 0.7);
    EXPECT_EQ(ChannelSampler::SampleTime(3.0, 0.0, 50, 100), 3.0);
}

TEST(ChannelSampler, KeyedTimesAreTheGridAndTheSourcesKeys)
{
    // A time line from 10 s over 1 s in 4 steps: samples at 10, 10.25, 10.5, 10.75 and 11.
    const double close = 0.5 * ChannelSampler::SameKeySeconds;
    struct Case
    {
        const char* name;
        std::vector<double> keys;
        std::vector<double> times;
    };
    const std::vector<Case> cases{
        {"no keys: the grid", {}, {10, 10.25, 10.5, 10.75, 11}},
        {"keys between samples join them", {10.1, 10.6, 10.7}, {10, 10.1, 10.25, 10.5, 10.6, 10.7, 10.75, 11}},
        {"keys outside the time line are left out", {9, 10.3, 12}, {10, 10.25, 10.3, 10.5, 10.75, 11}},
        {"a key that close to a sample takes its place", {10.5 - close}, {10, 10.25, 10.5 - close, 10.75, 11}},
        {"the ends stay where they are", {10 + close, 11 - close}, {10, 10.25, 10.5, 10.75, 11}},
        {"keys that close count once", {10.1, 10.1 + close, 10.1 + 3 * close}, {10, 10.1, 10.1 + 3 * close, 10.25, 10.5, 10.75, 11}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChannelSampler::KeyedTimes(10, 1, 4, c.keys), c.times);
    }
    // A zero-length time line keeps its samples, all at its start.
    EXPECT_EQ(ChannelSampler::KeyedTimes(3, 0, 2, {3}), (std::vector<double>{3, 3, 3}));

    // More keys than a track may hold: every n-th is taken, ends and grid kept, in order.
    std::vector<double> dense;
    for (unsigned k = 1; k < 3 * ChannelSampler::MaxKeys; ++k)
        dense.push_back(1000.0 * k / (3 * ChannelSampler::MaxKeys));
    const std::vector<double> capped = ChannelSampler::KeyedTimes(0, 1000, ChannelSampler::MaxSteps, dense);
    EXPECT_LE(capped.size(), ChannelSampler::MaxKeys);
    EXPECT_GT(capped.size(), ChannelSampler::MaxKeys / 2);
    EXPECT_TRUE(std::is_sorted(capped.begin(), capped.end()));
    EXPECT_EQ(capped.front(), 0.0);
    EXPECT_EQ(capped.back(), 1000.0);
}

TEST(ChannelSampler, KeySecondsOfAllThreeKindsAscendingOnce)
{
    const Channel c({PositionKey(500, 0), PositionKey(2000, 1)}, {RotationKey(0, 0), RotationKey(500, 10)},
                    {PositionKey(1250, 1, 1, 1)});
    EXPECT_EQ(ChannelSampler(c.channel, 1000).KeySeconds(), (std::vector<double>{0, 0.5, 1.25, 2}));
    EXPECT_EQ(ChannelSampler(c.channel, 0).KeySeconds(), (std::vector<double>{0, 500, 1250, 2000}));
}

TEST(ChannelSampler, InterpolationBetweenKeys)
{
    const aiVector3D unitX(1, 0, 0);
    struct Case
    {
        const char* name;
        Channel channel;
        double ticksPerSecond;
        double time;
        double duration;
        aiVector3D origin;  // where the transform takes the origin
        aiVector3D xAxis;   // where it takes (1, 0, 0), minus the origin's image
    };
    std::vector<Case> cases;
    cases.push_back({"linear position", Channel({PositionKey(0, 0), PositionKey(2000, 10)}), 1000, 0.5, 4,
                     {2.5f, 0, 0}, unitX});
    cases.push_back({"on a key", Channel({PositionKey(0, 0), PositionKey(1000, 4), PositionKey(2000, 8)}), 1000, 1.0,
                     4, {4, 0, 0}, unitX});
    cases.push_back({"after the last key the gap wraps over the end",
                     Channel({PositionKey(0, 0), PositionKey(1000, 10)}), 1000, 1.5, 2, {5, 0, 0}, unitX});
    cases.push_back({"before the first key it holds that key",
                     Channel({PositionKey(1000, 1), PositionKey(2000, 2)}, {RotationKey(500, 30), RotationKey(1500, 90)}),
                     1000, 0.0, 3, {1, 0, 0}, {std::cos(float(M_PI) / 6), std::sin(float(M_PI) / 6), 0}});
    cases.push_back({"a single key everywhere", Channel({PositionKey(500, 3, 2, 1)}), 1000, 7.0, 1, {3, 2, 1}, unitX});
    cases.push_back({"tick rate 0: times as they are", Channel({PositionKey(0, 0), PositionKey(2, 10)}), 0, 1.0, 4,
                     {5, 0, 0}, unitX});
    cases.push_back({"tick rate 25", Channel({PositionKey(0, 0), PositionKey(50, 10)}), 25, 1.0, 4, {5, 0, 0}, unitX});
    cases.push_back({"spherical rotation", Channel({}, {RotationKey(0, 0), RotationKey(1000, 90)}), 1000, 0.5, 2,
                     {0, 0, 0}, {std::cos(float(M_PI) / 4), std::sin(float(M_PI) / 4), 0}});
    cases.push_back({"rotation along the shorter arc", Channel({}, {RotationKey(0, 0), RotationKey(1000, 270)}), 1000,
                     0.5, 2, {0, 0, 0}, {std::cos(float(M_PI) / 4), -std::sin(float(M_PI) / 4), 0}});
    cases.push_back({"scale steps without interpolation",
                     Channel({}, {}, {PositionKey(0, 1, 1, 1), PositionKey(1000, 3, 3, 3)}), 1000, 0.9, 2, {0, 0, 0},
                     unitX});
    cases.push_back({"scale scales before the rotation",
                     Channel({PositionKey(0, 0, 0, 5)}, {RotationKey(0, 90)}, {PositionKey(0, 2, 1, 1)}), 1000, 0.0, 1,
                     {0, 0, 5}, {0, 2, 0}});
    cases.push_back({"no keys: identity", Channel({}), 1000, 1.0, 2, {0, 0, 0}, unitX});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ChannelSampler sampler(c.channel.channel, c.ticksPerSecond);
        const aiMatrix4x4 m = sampler.At(c.time, c.duration);
        EXPECT_TRUE(Near(Apply(m, {0, 0, 0}), c.origin)) << Text(Apply(m, {0, 0, 0}));
        EXPECT_TRUE(Near(Apply(m, {1, 0, 0}) - Apply(m, {0, 0, 0}), c.xAxis)) << Text(Apply(m, {1, 0, 0}));
    }
}

TEST(ChannelSampler, SamplesDoNotDependOnTheOrderTheyAreTaken)
{
    // Uneven keys, two at one time and one out of order (none of which Assimp sorts out),
    // queried forwards, backwards, repeatedly and past the end.
    const Channel c({PositionKey(0, 0), PositionKey(500, 1), PositionKey(500, 2), PositionKey(2000, 4),
                     PositionKey(1500, 3)},
                    {RotationKey(0, 0), RotationKey(700, 40), RotationKey(1800, 90)},
                    {PositionKey(0, 1, 1, 1), PositionKey(900, 2, 2, 2), PositionKey(400, 3, 3, 3)});
    const ChannelSampler reused(c.channel, 1000);
    for (double time : {0.0, 0.25, 0.5, 0.5, 1.2, 1.7, 2.5, 0.1, 0.6, 1.6, 1.6, 0.0, 1.9, 3.0, -1.0, 0.45})
    {
        SCOPED_TRACE(time);
        const ChannelSampler fresh(c.channel, 1000);
        EXPECT_TRUE(reused.At(time, 3.0) == fresh.At(time, 3.0));
    }
}

namespace
{
// A skeleton with the bones Hips (posed one unit up) and Arm (Ogre's default pose).
class AnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureOgreStarted();
        importer.skeleton = OgreAssetSupport::NewManualSkeleton("animation-test-" + std::to_string(++serial));
        importer.skeleton->createBone("Hips", 0)->setPosition(0, 1, 0);
        importer.skeleton->createBone("Arm", 1);
    }
    void TearDown() override
    {
        const std::string name = importer.skeleton->getName();
        importer.skeleton.reset();
        Ogre::SkeletonManager::getSingleton().remove(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    }

    // An animation whose Hips channel moves along x by one unit per second from the bone's
    // pose, over duration seconds; it comes after a channel for a node that is no bone.
    aiAnimation* AddMovingAnimation(const std::string& name, double seconds)
    {
        aiAnimation* animation = builder.AddAnimation(name, seconds * 1000, 1000);
        builder.AddChannel(animation, "NotABone", {PositionKey(0, 5)});
        builder.AddChannel(animation, "Hips", {PositionKey(0, 0, 1, 0), PositionKey(seconds * 1000, float(seconds), 1, 0)});
        return animation;
    }

    void AddClip(const QString& name, double start, double duration)
    {
        AnimationClip clip;
        clip.name = name;
        clip.start = start;
        clip.duration = duration;
        importer.animationClips.append(clip);
    }

    QStringList AnimationNames() const { return SortedAnimationNames(importer.skeleton); }

    // The track of Hips, under the bone's handle (the channel before it animates no bone).
    Ogre::NodeAnimationTrack* HipsTrack(const std::string& animation) const
    {
        Ogre::Animation* result = importer.skeleton->getAnimation(animation);
        EXPECT_EQ(result->getNumNodeTracks(), 1u);
        return result->getNodeTrack(importer.skeleton->getBone("Hips")->getHandle());
    }

    static int serial;
    TestFramework framework;
    AiSceneBuilder builder;
    VelquorVadaRuravIzizod importer{nullptr};
};
int AnimationTest::serial = 0;

const std::string Prefix = "[VelquorVadaRuravIzizod]: ";
} // namespace

TEST_F(AnimationTest, WholeAnimationsAreSampledOverTheirWholeLength)
{
    struct Case
    {
        const char* name;
        double seconds;
        unsigned keys;
    };
    // At least 300 keys, at least 30 per second, from the start to exactly the end.
    const std::vector<Case> cases{{"two seconds", 2, 300}, {"four hundred seconds", 400, 12001}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        framework.Log().Clear();
        importer.ConvertAnimation(0, AddMovingAnimation(c.name, c.seconds));

        EXPECT_FLOAT_EQ(importer.skeleton->getAnimation(c.name)->getLength(), float(c.seconds));
        const Ogre::NodeAnimationTrack* track = HipsTrack(c.name);
        EXPECT_EQ(track->getAssociatedNode(), importer.skeleton->getBone("Hips"));
        ASSERT_EQ(track->getNumKeyFrames(), c.keys);
        for (unsigned short k = 0; k < c.keys; ++k)
        {
            const Ogre::TransformKeyFrame* key = track->getNodeKeyFrame(k);
            const float time = float(c.seconds * k / (c.keys - 1));
            ASSERT_NEAR(key->getTime(), time, 1e-5f * float(c.seconds)) << "k=" << k;
            // Relative to the bone's pose: the one unit up is taken out.
            ASSERT_TRUE(key->getTranslate().positionEquals(Ogre::Vector3(time, 0, 0), 1e-3f)) << key->getTranslate();
        }
        // The last key is the pose at the end, not the start's again.
        EXPECT_EQ(track->getNodeKeyFrame(c.keys - 1)->getTime(), float(c.seconds));
        EXPECT_EQ(framework.Log().Lines().value(0),
                  "Debug: " + QString::fromStdString(Prefix) + "Animation \"" + c.name + "\"");
    }
    EXPECT_EQ(framework.Log().Lines().mid(1),
              (QStringList{"Debug: [VelquorVadaRuravIzizod]:   Duration = 400000",
                           "Debug: [VelquorVadaRuravIzizod]:   Tick/sec = 1000",
                           "Debug: [VelquorVadaRuravIzizod]:   Channels = 2"}));
}

TEST_F(AnimationTest, MotionTurningAtAKeyBetweenSamplesKeepsItsCorner)
{
    // Hips goes out and back with its turn at 0.71 s, which no sample of the grid (2 s in 299
    // steps) meets, and Arm turns at 1.3 s: each track is keyed at its own channel's key, where
    // Ogre's linear interpolation then gives the source's pose, and at the grid as before.
    aiAnimation* animation = builder.AddAnimation("Turn", 2000, 1000);
    builder.AddChannel(animation, "Hips", {PositionKey(0, 0, 1, 0), PositionKey(710, 3, 1, 0), PositionKey(2000, 0, 1, 0)});
    builder.AddChannel(animation, "Arm", {}, {RotationKey(0, 0), RotationKey(1300, 80), RotationKey(2000, 0)});
    importer.ConvertAnimation(0, animation);

    Ogre::Animation* result = importer.skeleton->getAnimation("Turn");
    const struct
    {
        const char* bone;
        float turn;
    } cases[] = {{"Hips", 0.71f}, {"Arm", 1.3f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bone);
        const Ogre::NodeAnimationTrack* track = result->getNodeTrack(importer.skeleton->getBone(c.bone)->getHandle());
        EXPECT_EQ(track->getNumKeyFrames(), 301u);
        unsigned turns = 0;
        for (unsigned short k = 0; k < track->getNumKeyFrames(); ++k)
            turns += track->getNodeKeyFrame(k)->getTime() == c.turn;
        EXPECT_EQ(turns, 1u);
    }
    Ogre::TransformKeyFrame hips(nullptr, 0.71f);
    result->getNodeTrack(0)->getInterpolatedKeyFrame(result->_getTimeIndex(0.71f), &hips);
    EXPECT_TRUE(hips.getTranslate().positionEquals(Ogre::Vector3(3, 0, 0), 1e-5f)) << hips.getTranslate();
    Ogre::TransformKeyFrame arm(nullptr, 1.3f);
    result->getNodeTrack(1)->getInterpolatedKeyFrame(result->_getTimeIndex(1.3f), &arm);
    EXPECT_TRUE(arm.getRotation().equals(Ogre::Quaternion(Ogre::Degree(80), Ogre::Vector3::UNIT_Z), Ogre::Radian(1e-5f)))
        << arm.getRotation();
}

TEST_F(AnimationTest, ZeroLengthAnimationSamplesEverythingAtItsStart)
{
    aiAnimation* animation = builder.AddAnimation("Pose", 0, 1000);
    builder.AddChannel(animation, "Hips", {PositionKey(0, 2, 1, 0)});
    importer.ConvertAnimation(0, animation);
    const Ogre::Animation* result = importer.skeleton->getAnimation("Pose");
    EXPECT_EQ(result->getLength(), 0.0f);
    const Ogre::NodeAnimationTrack* track = result->getNodeTrack(0);
    ASSERT_GT(track->getNumKeyFrames(), 0u);
    for (unsigned short k = 0; k < track->getNumKeyFrames(); ++k)
    {
        EXPECT_EQ(track->getNodeKeyFrame(k)->getTime(), 0.0f);
        EXPECT_TRUE(track->getNodeKeyFrame(k)->getTranslate().positionEquals(Ogre::Vector3(2, 0, 0), 1e-4f));
    }
}

TEST_F(AnimationTest, SingleKeyChannelHoldsItsValueAndIdentityTracksGo)
{
    aiAnimation* animation = builder.AddAnimation("Hold", 10000, 1000);
    builder.AddChannel(animation, "Hips", {PositionKey(3000, 0, 1, 4)}, {RotationKey(0, 90)});
    // Arm stays in its pose throughout: an identity track, which the thinning after the
    // mesh is made (here of a unit's size) removes.
    builder.AddChannel(animation, "Arm", {PositionKey(0, 0, 0, 0)}, {RotationKey(0, 0)});
    importer.ConvertAnimation(0, animation);
    KeyframeThinning::Thin(*importer.skeleton, Ogre::AxisAlignedBox(0, 0, 0, 1, 1, 1));
    const Ogre::Animation* result = importer.skeleton->getAnimation("Hold");
    EXPECT_FALSE(result->hasNodeTrack(1));
    const Ogre::NodeAnimationTrack* track = result->getNodeTrack(0);
    const Ogre::Quaternion quarterTurn(Ogre::Degree(90), Ogre::Vector3::UNIT_Z);
    for (unsigned short k = 0; k < track->getNumKeyFrames(); ++k)
    {
        const Ogre::TransformKeyFrame* key = track->getNodeKeyFrame(k);
        EXPECT_TRUE(key->getTranslate().positionEquals(Ogre::Vector3(0, 0, 4), 1e-4f)) << key->getTranslate();
        EXPECT_TRUE(key->getRotation().equals(quarterTurn, Ogre::Radian(1e-3f))) << key->getRotation();
    }
}

TEST_F(AnimationTest, ZeroScaleKeyKeepsItsPositionInsteadOfEndingTheProcess)
{
    // A zero scale makes the key's matrix singular, which Ogre 1.12's own split
    // (Affine3::decomposition) asserts on.
    aiAnimation* animation = builder.AddAnimation("Vanish", 2000, 1000);
    builder.AddChannel(animation, "Hips", {PositionKey(0, 0, 3, 0)}, {RotationKey(0, 90)},
                       {PositionKey(0, 0, 1, 1)});
    importer.ConvertAnimation(0, animation);
    const Ogre::NodeAnimationTrack* track = importer.skeleton->getAnimation("Vanish")->getNodeTrack(0);
    ASSERT_GT(track->getNumKeyFrames(), 0u);
    const Ogre::TransformKeyFrame* key = track->getNodeKeyFrame(0);
    EXPECT_TRUE(key->getTranslate().positionEquals(Ogre::Vector3(0, 2, 0), 1e-4f)) << key->getTranslate();
    EXPECT_FLOAT_EQ(key->getScale().x, 0.0f);
    EXPECT_FALSE(key->getRotation().isNaN());
}

TEST_F(AnimationTest, ClipsAreCutOnTheirOwnTimeLines)
{
    AddClip("Step", 10, 5);
    AddClip("Stand", 12, 0);
    aiAnimation* animation = AddMovingAnimation("Long", 20);
    importer.ConvertAnimation(0, animation);

    // Only the clips, no animation of the whole.
    EXPECT_EQ(AnimationNames(), (QStringList{"Stand", "Step"}));
    EXPECT_FLOAT_EQ(importer.skeleton->getAnimation("Step")->getLength(), 5.0f);
    EXPECT_EQ(importer.animationClips[0].animation, importer.skeleton->getAnimation("Step"));

    // 150 steps (30 per second): keyframes at 0 to 5.0, sampled at 10 to 15.0 (the track's
    // x is the source time).
    const Ogre::NodeAnimationTrack* step = HipsTrack("Step");
    ASSERT_EQ(step->getNumKeyFrames(), 151u);
    for (unsigned short j = 0; j <= 150; ++j)
    {
        const Ogre::TransformKeyFrame* key = step->getNodeKeyFrame(j);
        ASSERT_NEAR(key->getTime(), j / 30.0, 1e-5);
        ASSERT_NEAR(key->getTranslate().x, 10 + j / 30.0, 1e-4);
    }
    EXPECT_EQ(step->getNodeKeyFrame(150)->getTime(), 5.0f);
    EXPECT_EQ(step->getNodeKeyFrame(150)->getTranslate().x, 15.0f);

    // A clip of length 0: everything at time 0, sampled at its start.
    const Ogre::NodeAnimationTrack* stand = HipsTrack("Stand");
    ASSERT_GT(stand->getNumKeyFrames(), 0u);
    for (unsigned short j = 0; j < stand->getNumKeyFrames(); ++j)
    {
        EXPECT_EQ(stand->getNodeKeyFrame(j)->getTime(), 0.0f);
        EXPECT_NEAR(stand->getNodeKeyFrame(j)->getTranslate().x, 12.0, 1e-4);
    }

    EXPECT_EQ(framework.Log().Lines(),
              (QStringList{"Debug: [VelquorVadaRuravIzizod]: Splitting main animation",
                           "Debug: [VelquorVadaRuravIzizod]:   Duration = 20000",
                           "Debug: [VelquorVadaRuravIzizod]:   Tick/sec = 1000",
                           "Debug: [VelquorVadaRuravIzizod]:   Channels = 2",
                           "Debug: [VelquorVadaRuravIzizod]: Creating Ogre animation: name=Step start=10 duration=5",
                           "Debug: [VelquorVadaRuravIzizod]: Creating Ogre animation: name=Stand start=12 duration=0"}));
}

TEST_F(AnimationTest, ClipsAreCutFromTheFirstAnimationOnly)
{
    AddClip("Step", 1, 2);
    importer.ConvertAnimation(0, AddMovingAnimation("First", 20));
    framework.Log().Clear();
    importer.ConvertAnimation(1, AddMovingAnimation("Second", 20));
    EXPECT_EQ(AnimationNames(), QStringList{"Step"});
    EXPECT_NEAR(HipsTrack("Step")->getNodeKeyFrame(1)->getTranslate().x, 1.02, 1e-4);
    EXPECT_EQ(framework.Log().Lines(),
              QStringList{"Debug: [VelquorVadaRuravIzizod]: Clips already cut from an earlier animation, skipping "
                          "animation \"Second\""});
}

TEST_F(AnimationTest, NamesAndCollisions)
{
    importer.ConvertAnimation(0, AddMovingAnimation("Walk", 1));
    importer.ConvertAnimation(2, AddMovingAnimation("", 1));
    framework.Log().Clear();
    importer.ConvertAnimation(1, AddMovingAnimation("Walk", 1));
    EXPECT_EQ(AnimationNames(), (QStringList{"Walk", "Walk1", "animation2"}));
    EXPECT_EQ(framework.Log().Lines().value(0),
              "Warning: Skeleton already has animation Walk. Adding index to the name, final name: Walk1");
    EXPECT_EQ(framework.Log().Lines().value(1), "Debug: [VelquorVadaRuravIzizod]: Animation \"Walk1\"");
}

TEST_F(AnimationTest, AnimationWithoutChannelsOrBones)
{
    aiAnimation* empty = builder.AddAnimation("Empty", 1000, 1000);
    importer.ConvertAnimation(0, empty);
    aiAnimation* elsewhere = builder.AddAnimation("Elsewhere", 1000, 1000);
    builder.AddChannel(elsewhere, "Prop", {PositionKey(0, 1)});
    importer.ConvertAnimation(1, elsewhere);
    EXPECT_EQ(AnimationNames(), (QStringList{"Elsewhere", "Empty"}));
    EXPECT_EQ(importer.skeleton->getAnimation("Empty")->getNumNodeTracks(), 0u);
    EXPECT_EQ(importer.skeleton->getAnimation("Elsewhere")->getNumNodeTracks(), 0u);
}

TEST_F(AnimationTest, TracksGoUnderTheBonesHandlesOnePerBone)
{
    // Channels in another order than the bones, and a second channel for Arm: Ogre finds a
    // track's bone by its handle, and one handle holds one track.
    aiAnimation* animation = builder.AddAnimation("Reach", 1000, 1000);
    builder.AddChannel(animation, "Arm", {PositionKey(0, 2, 0, 0)});
    builder.AddChannel(animation, "Hips", {PositionKey(0, 0, 4, 0)});
    builder.AddChannel(animation, "Arm", {PositionKey(0, 7, 0, 0)});
    importer.ConvertAnimation(0, animation);

    const Ogre::Animation* result = importer.skeleton->getAnimation("Reach");
    ASSERT_EQ(result->getNumNodeTracks(), 2u);
    const struct
    {
        const char* bone;
        Ogre::Vector3 translate;
    } cases[] = {{"Hips", Ogre::Vector3(0, 3, 0)}, {"Arm", Ogre::Vector3(2, 0, 0)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bone);
        Ogre::Bone* bone = importer.skeleton->getBone(c.bone);
        const Ogre::NodeAnimationTrack* track = result->getNodeTrack(bone->getHandle());
        EXPECT_EQ(track->getAssociatedNode(), bone);
        EXPECT_TRUE(track->getNodeKeyFrame(0)->getTranslate().positionEquals(c.translate, 1e-4f))
            << track->getNodeKeyFrame(0)->getTranslate();
    }
    EXPECT_EQ(framework.Log().LinesStartingWith("Warning: "),
              QStringList{"Warning: [VelquorVadaRuravIzizod]: Skipping channel 2 of animation \"Reach\": bone Arm is "
                          "animated by an earlier channel"});
}

TEST_F(AnimationTest, RepeatedClipNameIsSkippedWithAWarning)
{
    AddClip("Step", 1, 2);
    AddClip("Step", 5, 1);
    AddClip("Rest", 8, 1);
    importer.ConvertAnimation(0, AddMovingAnimation("Long", 20));

    EXPECT_EQ(AnimationNames(), (QStringList{"Rest", "Step"}));
    // The first clip of the name is kept.
    EXPECT_FLOAT_EQ(importer.skeleton->getAnimation("Step")->getLength(), 2.0f);
    EXPECT_EQ(importer.animationClips[1].animation, nullptr);
    EXPECT_EQ(framework.Log().LinesStartingWith("Warning: "),
              QStringList{"Warning: [VelquorVadaRuravIzizod]: Skipping clip \"Step\": an animation of that name "
                          "exists already"});
}

namespace
{
// Bone local transforms as matrices, to compare Ogre's applied pose with a sampled one.
aiMatrix4x4 LocalOf(const Ogre::Bone* bone)
{
    const Ogre::Affine3 m(bone->getPosition(), bone->getOrientation(), bone->getScale());
    return aiMatrix4x4(m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3], m[2][0], m[2][1],
                       m[2][2], m[2][3], 0, 0, 0, 1);
}

bool Near(const aiMatrix4x4& a, const aiMatrix4x4& b)
{
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            if (std::fabs(a[r][c] - b[r][c]) > 1e-4f)
                return false;
    return true;
}
} // namespace

TEST_F(AnimationTest, OgreApplyingTheKeysGivesTheSampledPose)
{
    // Ogre adds a key's translation to the binding position, rotates after the binding
    // orientation and multiplies the binding scale; the bone must end in the sampled local
    // transform (taken through a root bone's frame) whatever its binding pose.
    struct Case
    {
        const char* name;
        Ogre::Vector3 bindPosition;
        Ogre::Quaternion bindOrientation;
        Ogre::Vector3 bindScale;
        aiMatrix4x4 frame;
    };
    const Ogre::Quaternion turned(Ogre::Degree(60), Ogre::Vector3(1, 1, 0).normalisedCopy());
    aiMatrix4x4 zUp;
    aiMatrix4x4::RotationX(float(-M_PI / 2), zUp);
    const std::vector<Case> cases{
        {"binding pose translated", {0, 1, 0}, Ogre::Quaternion::IDENTITY, Ogre::Vector3::UNIT_SCALE, aiMatrix4x4()},
        {"binding pose rotated", {1, 2, 3}, turned, Ogre::Vector3::UNIT_SCALE, aiMatrix4x4()},
        {"binding pose rotated and scaled", {1, 2, 3}, turned, {2, 2, 2}, aiMatrix4x4()},
        {"root bone below an up-axis rotation", {0, 0, 0}, Ogre::Quaternion(Ogre::Degree(-90), Ogre::Vector3::UNIT_X),
         Ogre::Vector3::UNIT_SCALE, zUp * AiSceneBuilder::Translation(0, 0.5f, 0)},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string boneName = "Moving" + std::to_string(i);
        Ogre::Bone* bone = importer.skeleton->createBone(boneName, static_cast<unsigned short>(2 + i));
        bone->setPosition(c.bindPosition);
        bone->setOrientation(c.bindOrientation);
        bone->setScale(c.bindScale);
        importer.State().rootBoneFrames[boneName] = c.frame;
        aiAnimation* animation = builder.AddAnimation(boneName, 2000, 1000);
        aiNodeAnim* channel = builder.AddChannel(
            animation, boneName, {PositionKey(0, 0, 1, 0), PositionKey(2000, 3, -1, 2)},
            {RotationKey(0, 10), RotationKey(2000, 80)}, {PositionKey(0, 1, 1, 1), PositionKey(1000, 2, 1.5f, 1)});
        importer.ConvertAnimation(0, animation);
        importer.skeleton->setBindingPose();

        const ChannelSampler sampler(channel, 1000);
        for (float time : {0.0f, 0.4f, 1.3f, 2.0f})
        {
            Ogre::Animation* converted = importer.skeleton->getAnimation(boneName);
            importer.skeleton->reset(true);
            converted->getNodeTrack(bone->getHandle())->applyToNode(bone, converted->_getTimeIndex(time));
            EXPECT_TRUE(Near(LocalOf(bone), c.frame * sampler.At(time, 2.0))) << "t=" << time;
        }
    }
}
