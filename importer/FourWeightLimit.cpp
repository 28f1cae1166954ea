/*
 * Swaps a vertex's bone assignments for the few that FourWeightChoice keeps, writing them over the
 * front of the caller's array and counting the outcome. The first call to Choose samples the
 * skeleton's poses and the result serves every later vertex, so the animations must be on the
 * skeleton before it. Sampling moves the skeleton's bones and ends at the binding pose.
 */
#include "importer/FourWeightLimit.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreKeyFrame.h>

#include <algorithm>

FourWeightLimit::FourWeightLimit(const Ogre::SkeletonPtr& skeleton_) :
    skeleton(skeleton_)
{
}

FourWeightLimit::~FourWeightLimit() = default;

unsigned FourWeightLimit::Choose(const aiVector3D& position, Ogre::VertexBoneAssignment* entries, unsigned count)
{
    // Without a skeleton there are no poses, so every vertex gets plain truncation.
    if (!choice)
        choice.reset(new FourWeightChoice(skeleton ? SamplePoses(*skeleton) : std::vector<Ogre::Affine3>(),
                                          skeleton ? skeleton->getNumBones() : 0));
    std::vector<FourWeightChoice::Weight> weights(count);
    for (unsigned i = 0; i < count; ++i)
        weights[i] = {entries[i].boneIndex, entries[i].weight};
    const FourWeightChoice::Choice kept =
        choice->Choose(Ogre::Vector3(position.x, position.y, position.z), weights.data(), count);
    if (kept.bones > FourWeightChoice::Kept)
        ++overFour;
    if (!kept.truncated)
        ++chosen;
    // Entries from kept.count on keep their old values; the caller has to drop them.
    for (unsigned i = 0; i < kept.count; ++i)
    {
        entries[i].boneIndex = kept.weights[i].bone;
        entries[i].weight = kept.weights[i].weight;
    }
    return kept.count;
}

std::vector<Ogre::Affine3> FourWeightLimit::SamplePoses(Ogre::Skeleton& skeleton)
{
    const size_t bones = skeleton.getNumBones();
    std::vector<Ogre::Affine3> matrices;
    const auto takePose = [&]() {
        matrices.resize(matrices.size() + bones);
        skeleton._getBoneMatrices(matrices.data() + matrices.size() - bones);
        // Applying an animation adds to the bones' current transforms, so each sample has to start
        // from the binding pose.
        skeleton.reset(true);
    };
    skeleton.reset(true);
    takePose();
    for (unsigned short a = 0; a < skeleton.getNumAnimations(); ++a)
    {
        Ogre::Animation* animation = skeleton.getAnimation(a);
        for (float time : SampleTimes(*animation))
        {
            animation->apply(&skeleton, time);
            takePose();
        }
    }
    return matrices;
}

std::vector<float> FourWeightLimit::SampleTimes(const Ogre::Animation& animation)
{
    std::vector<float> times;
    for (const auto& track : animation._getNodeTrackList())
        for (unsigned short k = 0; k < track.second->getNumKeyFrames(); ++k)
            times.push_back(track.second->getKeyFrame(k)->getTime());
    if (times.empty())
        times = {0.0f, animation.getLength()};
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    if (times.size() <= MostSamples)
        return times;
    std::vector<float> thinned(MostSamples);
    // The first and last times stay: of 511 times, i * 510 / 255 takes every second one, from 0 to
    // 510.
    for (size_t i = 0; i < MostSamples; ++i)
        thinned[i] = times[i * (times.size() - 1) / (MostSamples - 1)];
    return thinned;
}
