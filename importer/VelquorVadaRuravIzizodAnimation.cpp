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
#include <assimp/scene.h>

#include <cmath>
#include <memory>
#include <set>

namespace
{
// The animation's name, or "animation" and its index when it has none.
std::string BaseName(unsigned index, const aiAnimation* animation)
{
    const std::string name = animation ? animation->mName.C_Str() : "";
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

// A channel that animates a bone of the skeleton, with what samples it (or, without one, the
// node's transform the bone holds), the bone's binding pose and the transform its animated
// local pose is taken through (identity but for root bones).
struct BoneChannel
{
    std::shared_ptr<const NodeSampler> sampler;
    Ogre::Bone* bone;
    aiMatrix4x4 frame;
    Ogre::Vector3 bindPosition;
    Ogre::Quaternion inverseBindOrientation;
    Ogre::Vector3 bindScale;
    aiMatrix4x4 held;
};

BoneChannel MakeBoneChannel(std::shared_ptr<const NodeSampler> sampler, Ogre::Bone* bone,
                            const std::map<std::string, aiMatrix4x4>& frames, const aiMatrix4x4& held)
{
    const auto frame = frames.find(bone->getName());
    return {std::move(sampler), bone, frame == frames.end() ? aiMatrix4x4() : frame->second, bone->getPosition(),
            bone->getOrientation().Inverse(), bone->getScale(), held};
}

// What samples a channel: the model's own sampler of its node where it has one (glTF's),
// otherwise Assimp's keys.
std::shared_ptr<const NodeSampler> SamplerOf(const aiNodeAnim* channel, const aiAnimation* animation,
                                             const NodeSamplers& ownSamplers)
{
    const auto own = ownSamplers.find(channel->mNodeName.C_Str());
    if (own != ownSamplers.end())
        return own->second;
    return std::make_shared<ChannelSampler>(channel, animation->mTicksPerSecond);
}

// The channels of the animation whose node is a bone, in channel order. Ogre applies a track
// to the bone of the track's handle, so a bone gets one track: a later channel of a bone that
// has one already is skipped with a warning. Then the bones that no channel animates and
// whose binding pose is not their node's transform (the scene was saved in another pose):
// they hold their node's transform, as in the source.
std::vector<BoneChannel> BoneChannels(const Ogre::SkeletonPtr& skeleton, const std::map<std::string, aiMatrix4x4>& frames,
                                      const std::map<std::string, aiMatrix4x4>& heldPoses, const aiAnimation* animation,
                                      const NodeSamplers& ownSamplers)
{
    std::vector<BoneChannel> channels;
    std::set<const Ogre::Bone*> animated;
    for (unsigned c = 0; c < animation->mNumChannels; ++c)
    {
        const aiNodeAnim* channel = animation->mChannels[c];
        if (!channel || !skeleton->hasBone(channel->mNodeName.C_Str()))
            continue;
        Ogre::Bone* bone = skeleton->getBone(channel->mNodeName.C_Str());
        if (!animated.insert(bone).second)
        {
            LogWarning("[VelquorVadaRuravIzizod]: Skipping channel " + std::to_string(c) + " of animation \"" +
                       std::string(animation->mName.C_Str()) + "\": bone " + bone->getName() +
                       " is animated by an earlier channel");
            continue;
        }
        channels.push_back(MakeBoneChannel(SamplerOf(channel, animation, ownSamplers), bone, frames, aiMatrix4x4()));
    }
    for (const auto& [name, held] : heldPoses)
        if (skeleton->hasBone(name) && !animated.count(skeleton->getBone(name)))
            channels.push_back(MakeBoneChannel(nullptr, skeleton->getBone(name), frames, held));
    return channels;
}

// Splits a transform into position, scale and orientation. Ogre 1.12's split
// (Affine3::decomposition) asserts (and so aborts the process) on a singular matrix, which a
// key with a zero scale gives: such a transform keeps its position and column lengths as
// scale, with no rotation.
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

// A part of the animated scale over the binding scale's, where the binding has any.
Ogre::Real ScaleRatio(Ogre::Real animated, Ogre::Real bind)
{
    return bind != 0.0f ? animated / bind : animated;
}

// A keyframe at time that brings the bone to the sampled local transform (taken through the
// channel's frame). Ogre's track adds a key's translation to the binding position, rotates
// after the binding orientation and multiplies the binding scale, so the key holds the
// difference, the relative rotation and the ratio of those.
void AddKeyFrame(Ogre::NodeAnimationTrack* track, float time, const BoneChannel& boneChannel,
                 const aiMatrix4x4& sampled)
{
    const aiMatrix4x4 local = boneChannel.frame * sampled;
    const Ogre::Affine3 transform(local.a1, local.a2, local.a3, local.a4, local.b1, local.b2, local.b3, local.b4,
                                  local.c1, local.c2, local.c3, local.c4);
    Ogre::Vector3 position;
    Ogre::Vector3 scale;
    Ogre::Quaternion orientation;
    SplitTransform(transform, position, scale, orientation);
    const Ogre::Vector3& bindScale = boneChannel.bindScale;
    Ogre::TransformKeyFrame* keyFrame = track->createNodeKeyFrame(time);
    keyFrame->setTranslate(position - boneChannel.bindPosition);
    keyFrame->setRotation(boneChannel.inverseBindOrientation * orientation);
    keyFrame->setScale(Ogre::Vector3(ScaleRatio(scale.x, bindScale.x), ScaleRatio(scale.y, bindScale.y),
                                     ScaleRatio(scale.z, bindScale.z)));
}

// Ogre turns a bone between two keys by the normalised linear blend of their rotations
// (Quaternion::nlerp under RIM_LINEAR, its animations' default, which a skeleton file does not
// store), the source by the spherical one:
// on a turn of a hundred degrees between two keys the two part by several degrees. So where two
// neighbouring keys turn further than this, keys are added evenly between them.
const double MostTurnBetweenKeys = 5.0 * M_PI / 180.0;

double TurnBetween(const aiMatrix4x4& a, const aiMatrix4x4& b)
{
    aiVector3D scaling;
    aiVector3D position;
    aiQuaternion first;
    aiQuaternion second;
    a.Decompose(scaling, first, position);
    b.Decompose(scaling, second, position);
    const double dot = std::fabs(double(first.w) * second.w + double(first.x) * second.x +
                                 double(first.y) * second.y + double(first.z) * second.z);
    return 2.0 * std::acos(std::min(1.0, dot));
}

// The times with as many more between each two that the channel turns by more than
// MostTurnBetweenKeys as it takes for no step to turn further.
std::vector<double> WithTurnsSplit(const NodeSampler& sampler, double duration, const std::vector<double>& times)
{
    std::vector<double> split;
    split.reserve(times.size());
    for (size_t i = 0; i < times.size(); ++i)
    {
        split.push_back(times[i]);
        if (i + 1 == times.size())
            break;
        const double turn = TurnBetween(sampler.At(times[i], duration), sampler.At(times[i + 1], duration));
        const double pieces = std::ceil(turn / MostTurnBetweenKeys);
        for (double p = 1.0; p < pieces && std::isfinite(pieces); ++p)
            split.push_back(times[i] + (times[i + 1] - times[i]) * p / pieces);
    }
    return split;
}

// One track per bone channel on result, keyed at steps + 1 even times over the source's
// time line from start over length seconds and at the channel's own key times within it;
// key times are relative to start.
void AddTracks(Ogre::Animation* result, const std::vector<BoneChannel>& channels,
               const aiAnimation* animation, double start, double length, unsigned steps)
{
    const double duration = ChannelSampler::ToSeconds(animation->mDuration, animation->mTicksPerSecond);
    for (const BoneChannel& boneChannel : channels)
    {
        Ogre::NodeAnimationTrack* track = result->createNodeTrack(boneChannel.bone->getHandle(), boneChannel.bone);
        if (!boneChannel.sampler)
        {
            AddKeyFrame(track, 0.0f, boneChannel, boneChannel.held);
            AddKeyFrame(track, static_cast<float>(length), boneChannel, boneChannel.held);
            continue;
        }
        const NodeSampler& sampler = *boneChannel.sampler;
        const std::vector<double> keyed = ChannelSampler::KeyedTimes(start, length, steps, sampler.KeySeconds());
        for (double time : WithTurnsSplit(sampler, duration, keyed))
            AddKeyFrame(track, static_cast<float>(time - start), boneChannel, sampler.At(time, duration));
    }
}

// One Ogre animation of the whole Assimp animation, sampled evenly from its start to its end.
void ConvertWhole(const Ogre::SkeletonPtr& skeleton, const std::map<std::string, aiMatrix4x4>& frames,
                  const std::map<std::string, aiMatrix4x4>& heldPoses, const std::string& name,
                  const aiAnimation* animation, const NodeSamplers& ownSamplers)
{
    LogDebug("[VelquorVadaRuravIzizod]: Animation \"" + name + "\"");
    LogTiming(animation);
    const double duration = ChannelSampler::ToSeconds(animation->mDuration, animation->mTicksPerSecond);
    Ogre::Animation* result = skeleton->createAnimation(name, static_cast<float>(duration));
    AddTracks(result, BoneChannels(skeleton, frames, heldPoses, animation, ownSamplers), animation, 0.0, duration,
              ChannelSampler::SampleSteps(duration, ChannelSampler::WholeAnimationSteps));
}

// One Ogre animation per clip, each on a time line of its own from 0. A clip whose name the
// skeleton has already is skipped with a warning (Ogre would refuse it and end the conversion).
void CutClips(const Ogre::SkeletonPtr& skeleton, const std::map<std::string, aiMatrix4x4>& frames,
              const std::map<std::string, aiMatrix4x4>& heldPoses, QList<AnimationClip>& clips,
              const aiAnimation* animation, const NodeSamplers& ownSamplers)
{
    LogDebug("[VelquorVadaRuravIzizod]: Splitting main animation");
    LogTiming(animation);
    const auto channels = BoneChannels(skeleton, frames, heldPoses, animation, ownSamplers);
    for (AnimationClip& clip : clips)
    {
        if (IsLogChannelEnabled(LogChannelDebug))
            LogDebug("[VelquorVadaRuravIzizod]: Creating Ogre animation: " + clip.ToString());
        const std::string name = clip.name.toStdString();
        if (skeleton->hasAnimation(name))
        {
            LogWarning("[VelquorVadaRuravIzizod]: Skipping clip \"" + name +
                       "\": an animation of that name exists already");
            continue;
        }
        clip.animation = skeleton->createAnimation(name, static_cast<float>(clip.duration));
        AddTracks(clip.animation, channels, animation, clip.start, clip.duration,
                  ChannelSampler::SampleSteps(clip.duration, ChannelSampler::ClipSteps));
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
    static const NodeSamplers noOwnSamplers;
    const NodeSamplers& ownSamplers =
        index < state.gltfNodeSamplers.size() ? state.gltfNodeSamplers[index] : noOwnSamplers;
    if (animationClips.isEmpty())
        ConvertWhole(skeleton, state.rootBoneFrames, state.heldPoses, name, animation, ownSamplers);
    else if (state.clipsCut)
        // Every Assimp animation would cut the same clips again under the same names, which
        // Ogre refuses; the clips come from the first animation.
        LogDebug("[VelquorVadaRuravIzizod]: Clips already cut from an earlier animation, skipping animation \"" +
                 name + "\"");
    else
    {
        state.clipsCut = true;
        CutClips(skeleton, state.rootBoneFrames, state.heldPoses, animationClips, animation, ownSamplers);
    }
}

std::vector<VelquorVadaRuravIzizod::AnimationTimeLine>
VelquorVadaRuravIzizod::AnimationTimeLines(double ownLength, unsigned index) const
{
    std::vector<AnimationTimeLine> lines;
    if (state.clipsCut && index == 0)
    {
        for (const AnimationClip& clip : animationClips)
            if (clip.animation)
                lines.push_back({clip.name.toStdString(), clip.start, clip.duration,
                                 ChannelSampler::SampleSteps(clip.duration, ChannelSampler::ClipSteps)});
        return lines;
    }
    const aiAnimation* first = scene && scene->mNumAnimations > index ? scene->mAnimations[index] : nullptr;
    const std::string name = BaseName(index, first);
    double length = ownLength;
    if (first && skeleton && skeleton->hasAnimation(name))
        length = ChannelSampler::ToSeconds(first->mDuration, first->mTicksPerSecond);
    lines.push_back({name, 0.0, length, ChannelSampler::SampleSteps(length, ChannelSampler::WholeAnimationSteps)});
    return lines;
}
