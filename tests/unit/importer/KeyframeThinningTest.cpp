// Keyframe thinning: keys and tracks that add nothing go, with tolerances from the model's
// size; motions Ogre's own optimisation drops (below a thousandth of a unit or a radian) stay.
#include "importer/KeyframeThinning.h"
#include "platform/render/OgreAssetSupport.h"
#include "tests/support/OgreTestSupport.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreBone.h>
#include <OgreKeyFrame.h>
#include <OgreSkeleton.h>
#include <OgreSkeletonManager.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
// A skeleton of a model 10 cm tall in metres: Root at the origin, Tip 8 cm above it.
class KeyframeThinningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureOgreStarted();
        skeleton = OgreAssetSupport::NewManualSkeleton("thinning-test-" + std::to_string(++serial));
        Ogre::Bone* root = skeleton->createBone("Root", 0);
        root->addChild(skeleton->createBone("Tip", 1));
        skeleton->getBone(1)->setPosition(0, 0.08f, 0);
        skeleton->setBindingPose();
    }
    void TearDown() override
    {
        const std::string name = skeleton->getName();
        skeleton.reset();
        Ogre::SkeletonManager::getSingleton().remove(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    }

    // A track of bone in animation keyed 30 times a second for a second, with the key's
    // translation and rotation angle (about z) as functions of the key's index.
    Ogre::NodeAnimationTrack* AddTrack(const std::string& animation, unsigned short bone,
                                       const std::function<Ogre::Vector3(int)>& translate,
                                       const std::function<float(int)>& angle)
    {
        Ogre::Animation* result =
            skeleton->hasAnimation(animation) ? skeleton->getAnimation(animation) : skeleton->createAnimation(animation, 1);
        Ogre::NodeAnimationTrack* track = result->createNodeTrack(bone, skeleton->getBone(bone));
        for (int k = 0; k <= 30; ++k)
        {
            Ogre::TransformKeyFrame* key = track->createNodeKeyFrame(k / 30.0f);
            key->setTranslate(translate(k));
            key->setRotation(Ogre::Quaternion(Ogre::Radian(angle(k)), Ogre::Vector3::UNIT_Z));
        }
        return track;
    }

    static int serial;
    Ogre::SkeletonPtr skeleton;
    const Ogre::AxisAlignedBox bounds{-0.02f, 0, -0.02f, 0.02f, 0.1f, 0.02f};
};
int KeyframeThinningTest::serial = 0;

const auto still = [](int) { return Ogre::Vector3::ZERO; };
const auto unturned = [](int) { return 0.0f; };
} // namespace

TEST_F(KeyframeThinningTest, SmallAndSlowMotionsStayWhereOgreWouldDropThem)
{
    // Within Ogre's thousandth, yet 0.8 mm and 4e-4 rad (32 micrometres at the tip) are
    // several times the check's 5e-5 of this model's diagonal.
    struct Case
    {
        const char* name;
        std::function<Ogre::Vector3(int)> translate;
        std::function<float(int)> angle;
    };
    const std::vector<Case> cases{
        {"a nod of 0.8 mm", [](int k) { return Ogre::Vector3(0, k == 15 ? 0.0008f : 0.0f, 0); }, unturned},
        {"a turn of 4e-4 rad and back", still, [](int k) { return k == 15 ? 4e-4f : 0.0f; }},
        {"a slow sway", [](int k) { return Ogre::Vector3(k * 2e-5f, 0, 0); }, [](int k) { return k * 1e-5f; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AddTrack(c.name, 0, c.translate, c.angle);
        KeyframeThinning::Thin(*skeleton, bounds);
        Ogre::Animation* animation = skeleton->getAnimation(c.name);
        ASSERT_TRUE(animation->hasNodeTrack(0));
        for (int k = 0; k <= 30; ++k)
        {
            Ogre::TransformKeyFrame pose(nullptr, k / 30.0f);
            animation->getNodeTrack(0)->getInterpolatedKeyFrame(animation->_getTimeIndex(k / 30.0f), &pose);
            EXPECT_TRUE(pose.getTranslate().positionEquals(c.translate(k), 1e-7f)) << k << ": " << pose.getTranslate();
            const Ogre::Quaternion turned(Ogre::Radian(c.angle(k)), Ogre::Vector3::UNIT_Z);
            EXPECT_NEAR(pose.getRotation().z, turned.z, 1e-7f) << k;
        }
    }
}

TEST_F(KeyframeThinningTest, RunsThatStayPutKeepTheirEndsAndStillBonesLoseTheirTracks)
{
    // Root holds a pose from key 5 to key 20 and moves before and after it; Tip holds its
    // binding pose in "Hold" but moves in "Move", so its track stays in both; a bone at its
    // binding pose in every animation loses its tracks.
    const auto held = [](int k) { return Ogre::Vector3(0.01f * (k < 5 ? k : k <= 20 ? 5 : k - 15), 0, 0); };
    const Ogre::NodeAnimationTrack* root = AddTrack("Hold", 0, held, unturned);
    AddTrack("Hold", 1, still, unturned);
    AddTrack("Move", 1, still, [](int k) { return 0.01f * k; });
    skeleton->createBone("Still", 2);
    AddTrack("Hold", 2, still, unturned);
    AddTrack("Move", 2, still, unturned);

    KeyframeThinning::Thin(*skeleton, bounds);

    ASSERT_EQ(root->getNumKeyFrames(), 31u - 14u);
    EXPECT_FLOAT_EQ(root->getNodeKeyFrame(5)->getTime(), 5 / 30.0f);
    EXPECT_FLOAT_EQ(root->getNodeKeyFrame(6)->getTime(), 20 / 30.0f);
    // Interpolated over the gap, the pose is the one held.
    Ogre::TransformKeyFrame between(nullptr, 0.4f);
    root->getInterpolatedKeyFrame(Ogre::TimeIndex(0.4f), &between);
    EXPECT_TRUE(between.getTranslate().positionEquals(Ogre::Vector3(0.05f, 0, 0), 1e-7f)) << between.getTranslate();
    for (const char* animation : {"Hold", "Move"})
    {
        SCOPED_TRACE(animation);
        EXPECT_TRUE(skeleton->getAnimation(animation)->hasNodeTrack(1));
        EXPECT_FALSE(skeleton->getAnimation(animation)->hasNodeTrack(2));
    }
    // Tip's still track in "Hold" is one run: its first and last key.
    EXPECT_EQ(skeleton->getAnimation("Hold")->getNodeTrack(1)->getNumKeyFrames(), 2u);
}
