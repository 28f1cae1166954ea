#pragma once

#include <OgrePrerequisites.h>

// Leaves out of a skeleton's animations the keys that add nothing, as Ogre's own
// optimisation does (a track that holds the binding pose in every animation goes, and of a
// run of keys that stay put only the run's first and last are kept), but with tolerances
// taken from the model's size instead of Ogre 1.12's fixed thousandth of a unit and of a radian
// (Skeleton::optimiseAllAnimations: NodeAnimationTrack::hasNonZeroKeyFrames and ::optimise),
// which drops slow motions and the small moves of a small model. A key counts as staying put
// when keeping it or not moves no vertex within the bounds by more than Fraction of their
// diagonal through that bone: its translation within that distance in its parent's space,
// its rotation and scale within it at the furthest corner of the bounds from the bone.
class KeyframeThinning
{
public:
    // A key left out moves a vertex through its bone by at most twice this much of the
    // diagonal; a chain of bones adds their parts up.
    static constexpr double Fraction = 1e-6;

    // Thins every animation of skeleton (at its binding pose) for a mesh within bounds.
    static void Thin(Ogre::Skeleton& skeleton, const Ogre::AxisAlignedBox& bounds);
};
