// Animation conversion: the channel sampler on its own, then whole animations and clips
// built on an Ogre skeleton. Times in the scenes are in milliseconds with a tick rate of
// 1000, as Assimp 5.2 reports COLLADA animations; Ogre lengths and key times are seconds.
#include "importer/ChannelSampler.h"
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

TEST(ChannelSampler, WholeAnimationSampleTimes)
{
    struct Case
    {
        const char* name;
        double duration;
        std::function<float(unsigned)> expected;
    };
    const std::vector<Case> cases{
        {"400 seconds: whole seconds 0 to 299", 400.0, [](unsigned k) { return float(k); }},
        {"100 seconds: 0 to 99, three times", 100.0, [](unsigned k) { return float(k % 100); }},
        {"2.5 seconds: wraps in 32-bit floats", 2.5, [](unsigned k) { return std::fmod(float(k), 2.5f); }},
        {"0 seconds: every sample at 0", 0.0, [](unsigned) { return 0.0f; }},
    };
    const Channel c({PositionKey(0, 0)});
    const ChannelSampler sampler(c.channel, 1000);
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        for (unsigned k = 0; k < 300; ++k)
        {
            float time = -1.0f;
            sampler.Sample(k, testCase.duration, time);
            ASSERT_EQ(time, testCase.expected(k)) << "k=" << k;
        }
    }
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
    cases.push_back({"before the first key the first gap extrapolates",
                     Channel({PositionKey(1000, 1), PositionKey(2000, 2)}), 1000, 0.0, 3, {0, 0, 0}, unitX});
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

    // The track of channel 1 (Hips).
    Ogre::NodeAnimationTrack* HipsTrack(const std::string& animation) const
    {
        Ogre::Animation* result = importer.skeleton->getAnimation(animation);
        EXPECT_FALSE(result->hasNodeTrack(0)); // the channel without a bone
        return result->getNodeTrack(1);
    }

    static int serial;
    TestFramework framework;
    AiSceneBuilder builder;
    VelquorVadaRuravIzizod importer{nullptr};
};
int AnimationTest::serial = 0;

const std::string Prefix = "[VelquorVadaRuravIzizod]: ";
} // namespace

TEST_F(AnimationTest, WholeAnimationOfFourHundredSeconds)
{
    importer.ConvertAnimation(0, AddMovingAnimation("Walk", 400));

    EXPECT_EQ(AnimationNames(), QStringList{"Walk"});
    EXPECT_FLOAT_EQ(importer.skeleton->getAnimation("Walk")->getLength(), 400.0f);
    const Ogre::NodeAnimationTrack* track = HipsTrack("Walk");
    EXPECT_EQ(track->getAssociatedNode(), importer.skeleton->getBone("Hips"));
    ASSERT_EQ(track->getNumKeyFrames(), 300u);
    for (unsigned short k = 0; k < 300; ++k)
    {
        const Ogre::TransformKeyFrame* key = track->getNodeKeyFrame(k);
        ASSERT_FLOAT_EQ(key->getTime(), float(k));
        // Relative to the bone's pose: the one unit up is taken out.
        ASSERT_TRUE(key->getTranslate().positionEquals(Ogre::Vector3(float(k), 0, 0), 1e-3f)) << key->getTranslate();
    }
    EXPECT_EQ(framework.Log().Lines(),
              (QStringList{"Debug: " + QString::fromStdString(Prefix) + "Animation \"Walk\"",
                           "Debug: [VelquorVadaRuravIzizod]:   Duration = 400000",
                           "Debug: [VelquorVadaRuravIzizod]:   Tick/sec = 1000",
                           "Debug: [VelquorVadaRuravIzizod]:   Channels = 2"}));
}

TEST_F(AnimationTest, ShortWholeAnimationsRepeatTheirSampleTimes)
{
    // 100 seconds: 300 samples at 0 to 99, three of each; Ogre's optimisation afterwards
    // drops the repeats that equal both neighbours.
    importer.ConvertAnimation(0, AddMovingAnimation("Short", 100));
    const Ogre::NodeAnimationTrack* track = HipsTrack("Short");
    std::set<float> times;
    for (unsigned short k = 0; k < track->getNumKeyFrames(); ++k)
    {
        const Ogre::TransformKeyFrame* key = track->getNodeKeyFrame(k);
        times.insert(key->getTime());
        ASSERT_TRUE(key->getTranslate().positionEquals(Ogre::Vector3(key->getTime(), 0, 0), 1e-3f));
    }
    EXPECT_EQ(times.size(), 100u);
    EXPECT_EQ(*times.begin(), 0.0f);
    EXPECT_EQ(*times.rbegin(), 99.0f);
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
    // Arm stays in its pose throughout: an identity track, which the optimisation removes.
    builder.AddChannel(animation, "Arm", {PositionKey(0, 0, 0, 0)}, {RotationKey(0, 0)});
    importer.ConvertAnimation(0, animation);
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
    // A zero scale makes the key's matrix singular, which Ogre's own split asserts on.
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

    // Keyframes at 0.05 to 5.0, sampled at 10.05 to 15.0 (the track's x is the source time).
    const Ogre::NodeAnimationTrack* step = HipsTrack("Step");
    ASSERT_EQ(step->getNumKeyFrames(), 100u);
    for (unsigned short j = 1; j <= 100; ++j)
    {
        const Ogre::TransformKeyFrame* key = step->getNodeKeyFrame(j - 1);
        ASSERT_NEAR(key->getTime(), 0.05 * j, 1e-5);
        ASSERT_NEAR(key->getTranslate().x, 10 + 0.05 * j, 1e-4);
    }
    EXPECT_EQ(step->getNodeKeyFrame(99)->getTime(), 5.0f);
    EXPECT_EQ(step->getNodeKeyFrame(99)->getTranslate().x, 15.0f);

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
    EXPECT_NEAR(HipsTrack("Step")->getNodeKeyFrame(0)->getTranslate().x, 1.02, 1e-4);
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
