#pragma once

#include "verify/AnimationDeviation.h"

#include <OgreMesh.h>
#include <OgreSkeleton.h>
#include <OgreVector.h>

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class OgreSkinning;
class ReferenceSkinning;
class VertexCorrespondence;

// Compares a converted avatar's deformation with its source's: the reference skinning of
// the model file's own Assimp scene (ReferenceSkinning) against Ogre's skinning of the
// converted mesh by the converted skeleton (OgreSkinning), vertex by vertex through a
// correspondence made at the binding pose (VertexCorrespondence). Converted animations are
// matched to their source as the conversion names them: the clips of the file's halvane
// extension (cut from its first animation), otherwise each animation under its own name.
//
// Typical use:
//     DeformationCheck check;
//     if (check.Open(modelPath, mesh, skeleton))
//         for (const AnimationDeviation& deviation : check.CompareAll()) ...
// or, for a picture of one pose, ReferencePositions(name, time) beside ConvertedPositions.
class DeformationCheck
{
public:
    // Deviations above this fraction of the diagonal mean the avatar does not move as its source.
    static constexpr double Tolerance = 1e-3;

    DeformationCheck();
    ~DeformationCheck();

    // Reads the model at modelPath with Assimp and pairs its skinned vertices with those of
    // mesh. False, with an error logged, when the model cannot be read or has no skinned
    // vertices, or mesh is null. skeleton may be null (then only the binding pose compares).
    bool Open(const QString& modelPath, const Ogre::MeshPtr& mesh, const Ogre::SkeletonPtr& skeleton);

    // The converted animations that have a source to compare with, in name order.
    std::vector<std::string> AnimationNames() const;
    // The times (seconds of the converted animation) CompareAnimation looks at: both ends
    // and some uneven fractions of the length in between.
    std::vector<float> SampleTimes(const std::string& animation) const;
    // Diagonal of the model's bounding box at rest, the unit of the deviations.
    double Diagonal() const { return diagonal; }

    // The source's skinned positions, one per converted vertex (submesh by submesh, as
    // OgreSkinning orders them), with the animation at time (seconds of the converted
    // animation; the binding pose for an empty name). Empty for an unknown animation.
    std::vector<Ogre::Vector3> ReferencePositions(const std::string& animation, float time) const;
    // Ogre's skinned positions of the converted vertices in the same pose; empty likewise.
    std::vector<Ogre::Vector3> ConvertedPositions(const std::string& animation, float time) const;

    // The deviation at one time of an animation (the binding pose for an empty name).
    AnimationDeviation CompareAt(const std::string& animation, float time) const;
    // The deviation over SampleTimes of one animation.
    AnimationDeviation CompareAnimation(const std::string& animation) const;
    // CompareAnimation of every animation of AnimationNames.
    std::vector<AnimationDeviation> CompareAll() const;

private:
    // Where a converted animation comes from: an animation of the scene, from start seconds.
    struct Source
    {
        int animation;
        double start;
        double length;
    };

    // Fills sources from the model's clips or its animations, for those the skeleton has.
    void MatchAnimations(const QString& modelPath);

    std::unique_ptr<ReferenceSkinning> reference;
    std::unique_ptr<OgreSkinning> converted;
    std::unique_ptr<VertexCorrespondence> correspondence;
    Ogre::SkeletonPtr skeleton;
    std::map<std::string, Source> sources;
    double diagonal;
};
