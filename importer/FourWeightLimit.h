#pragma once

#include "importer/FourWeightChoice.h"

#include <OgreSkeleton.h>
#include <OgreVertexBoneAssignment.h>

#include <assimp/vector3.h>

#include <memory>
#include <vector>

// Gives each vertex of more than four bones the four weights that follow its skinning with all
// of them closest (FourWeightChoice) over the poses of a converted skeleton: its binding pose
// and samples of each of its animations. The poses are sampled on the first such vertex, so a
// model without one costs nothing.
class FourWeightLimit
{
public:
    // Sample times of one animation at most: beyond, its key times are thinned evenly.
    static constexpr size_t MostSamples = 256;

    explicit FourWeightLimit(const Ogre::SkeletonPtr& skeleton);
    ~FourWeightLimit();

    // Rewrites the count assignments (by bone handle) of a vertex at position (in the space of
    // the skeleton's binding pose) in place; how many of the first it keeps (at most four).
    unsigned Choose(const aiVector3D& position, Ogre::VertexBoneAssignment* entries, unsigned count);

    // Vertices seen with more than four bones.
    unsigned OverFour() const { return overFour; }
    // Of those, the vertices that keep chosen weights rather than the four largest.
    unsigned Chosen() const { return chosen; }

    // The skeleton's skinning matrices (Skeleton::_getBoneMatrices) at its binding pose and at
    // the sample times of each animation, pose by pose; the skeleton is left at its binding pose.
    static std::vector<Ogre::Affine3> SamplePoses(Ogre::Skeleton& skeleton);

private:
    // The key times of the animation's node tracks (both ends without any), thinned to MostSamples.
    static std::vector<float> SampleTimes(const Ogre::Animation& animation);

    Ogre::SkeletonPtr skeleton;
    std::unique_ptr<FourWeightChoice> choice; // made on the first vertex of more than four bones
    unsigned overFour = 0;
    unsigned chosen = 0;
};
