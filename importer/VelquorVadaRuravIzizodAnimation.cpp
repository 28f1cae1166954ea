#include "importer/VelquorVadaRuravIzizod.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/ChannelSampler.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreBone.h>
#include <OgreKeyFrame.h>
#include <OgreMatrix4.h>
#include <OgreStringConverter.h>

#include <assimp/anim.h>

#include <cmath>

namespace
{
const unsigned WholeAnimationSamples = 300;
const unsigned ClipSamples = 100;

// The animation's name, or "animation" and its index when it has none.
std::string BaseName(unsigned index, const aiAnimation* animation)
{
    const std::string name = animation->mName.C_Str();
    return name.empty() ? "animation" + std::to_string(index) : name;
}

// Assimp's duration, tick rate and channel count, as the debug log shows them.
void LogTiming(const aiAnimation* animation)
{
    // Ogre formats numbers through a string stream: not worth doing for lines that are dropped.
    if (!IsLogChannelEnabled(LogChannelDebug))
        return;
    LogDebug("[VelquorVadaRuravIzizod]:   Duration = " +
             Ogre::StringConverter::toString(static_cast<float>(animation->mDuration)));
    LogDebug("[VelquorVadaRuravIzizod]:   Tick/sec = " +
             Ogre::StringConverter::toString(static_cast<float>(animation->mTicksPerSecond)));
    LogDebug("[VelquorVadaRuravIzizod]:   Channels = " + Ogre::StringConverter::toString(animation->mNumChannels));
}

// A channel that animates a bone of the skeleton, with the inverse of the bone's pose.
struct BoneChannel
{
    const aiNodeAnim* channel;
    Ogre::Bone* bone;
    Ogre::Affine3 inversePose;
};

// The channels of the animation whose node is a bone, each with its channel number.
std::vector<std::pair<unsigned short, BoneChannel>> BoneChannels(const Ogre::SkeletonPtr& skeleton,
                                                                 const aiAnimation* animation)
{
    std::vector<std::pair<unsigned short, BoneChannel>> channels;
    for (unsigned c = 0; c < animation->mNumChannels; ++c)
    {
        const aiNodeAnim* channel = animation->mChannels[c];
        if (!channel || !skeleton->hasBone(channel->mNodeName.C_Str()))
            continue;
        Ogre::Bone* bone = skeleton->getBone(channel->mNodeName.C_Str());
        const Ogre::Affine3 pose(bone->getPosition(), bone->getOrientation(), bone->getScale());
        channels.push_back({static_cast<unsigned short>(c), {channel, bone, pose.inverse()}});
    }
    return channels;
}

// Splits a transform into position, scale and orientation. Ogre's split asserts (and so
// aborts the process) on a singular matrix, which a key with a zero scale gives: such a
// transform keeps its position and column lengths as scale, with no rotation.
void SplitTransform(const Ogre::Affine3& transform, Ogre::Vector3& position, Ogre::Vector3& scale,
                    Ogre::Quaternion& orientation)
{
    const Ogre::Matrix3 linear = transform.linear();
    if (std::fabs(linear.determinant()) > 1e-12f)
    {
        transform.decomposition(position, scale, orientation);
        return;
    }
    position = transform.getTrans();
    scale = Ogre::Vector3(linear.GetColumn(0).length(), linear.GetColumn(1).length(), linear.GetColumn(2).length());
    orientation = Ogre::Quaternion::IDENTITY;
}

// A keyframe at time holding the sampled transform relative to the bone's pose.
void AddKeyFrame(Ogre::NodeAnimationTrack* track, float time, const Ogre::Affine3& inversePose,
                 const aiMatrix4x4& sampled)
{
    aiVector3D scaling;
    aiQuaternion rotation;
    aiVector3D translation;
    sampled.Decompose(scaling, rotation, translation);
    const Ogre::Affine3 transform(Ogre::Vector3(translation.x, translation.y, translation.z),
                                  Ogre::Quaternion(rotation.w, rotation.x, rotation.y, rotation.z),
                                  Ogre::Vector3(scaling.x, scaling.y, scaling.z));
    Ogre::Vector3 position;
    Ogre::Vector3 scale;
    Ogre::Quaternion orientation;
    SplitTransform(inversePose * transform, position, scale, orientation);
    Ogre::TransformKeyFrame* keyFrame = track->createNodeKeyFrame(time);
    keyFrame->setTranslate(position);
    keyFrame->setRotation(orientation);
    keyFrame->setScale(scale);
}

// One Ogre animation of the whole Assimp animation: 300 samples at whole seconds, wrapping.
void ConvertWhole(const Ogre::SkeletonPtr& skeleton, const std::string& name, const aiAnimation* animation)
{
    LogDebug("[VelquorVadaRuravIzizod]: Animation \"" + name + "\"");
    LogTiming(animation);
    const double duration = ChannelSampler::ToSeconds(animation->mDuration, animation->mTicksPerSecond);
    Ogre::Animation* result = skeleton->createAnimation(name, static_cast<float>(duration));
    for (const auto& [handle, boneChannel] : BoneChannels(skeleton, animation))
    {
        Ogre::NodeAnimationTrack* track = result->createNodeTrack(handle, boneChannel.bone);
        const ChannelSampler sampler(boneChannel.channel, animation->mTicksPerSecond);
        for (unsigned k = 0; k < WholeAnimationSamples; ++k)
        {
            float time = 0.0f;
            const aiMatrix4x4 sampled = sampler.Sample(k, duration, time);
            AddKeyFrame(track, time, boneChannel.inversePose, sampled);
        }
    }
}

// One Ogre animation per clip, each on a time line of its own from 0, 100 samples.
void CutClips(const Ogre::SkeletonPtr& skeleton, QList<AnimationClip>& clips, const aiAnimation* animation)
{
    LogDebug("[VelquorVadaRuravIzizod]: Splitting main animation");
    LogTiming(animation);
    const double duration = ChannelSampler::ToSeconds(animation->mDuration, animation->mTicksPerSecond);
    const auto channels = BoneChannels(skeleton, animation);
    for (AnimationClip& clip : clips)
    {
        if (IsLogChannelEnabled(LogChannelDebug))
            LogDebug("[VelquorVadaRuravIzizod]: Creating Ogre animation: " + clip.ToString());
        clip.animation = skeleton->createAnimation(clip.name.toStdString(), static_cast<float>(clip.duration));
        for (const auto& [handle, boneChannel] : channels)
        {
            Ogre::NodeAnimationTrack* track = clip.animation->createNodeTrack(handle, boneChannel.bone);
            const ChannelSampler sampler(boneChannel.channel, animation->mTicksPerSecond);
            for (unsigned j = 1; j <= ClipSamples; ++j)
            {
                // The last sample lands exactly on the clip's end.
                const double time = j < ClipSamples ? clip.start + (clip.duration / ClipSamples) * j
                                                    : clip.start + clip.duration;
                AddKeyFrame(track, static_cast<float>(time - clip.start), boneChannel.inversePose,
                            sampler.At(time, duration));
            }
        }
    }
}
} // namespace

void VelquorVadaRuravIzizod::ConvertAnimation(unsigned index, const aiAnimation* animation)
{
    if (!skeleton || !animation)
        return;
    std::string name = BaseName(index, animation);
    if (skeleton->hasAnimation(name))
    {
        const std::string indexed = name + std::to_string(index);
        LogWarning("Skeleton already has animation " + name + ". Adding index to the name, final name: " + indexed);
        name = indexed;
    }
    if (animationClips.isEmpty())
        ConvertWhole(skeleton, name, animation);
    else if (animationClips.first().animation)
        // Every Assimp animation would cut the same clips again under the same names, which
        // Ogre refuses; the clips come from the first animation.
        LogDebug("[VelquorVadaRuravIzizod]: Clips already cut from an earlier animation, skipping animation \"" +
                 name + "\"");
    else
        CutClips(skeleton, animationClips, animation);
    skeleton->optimiseAllAnimations(false);
}
