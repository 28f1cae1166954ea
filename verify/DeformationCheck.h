#pragma once

#include "verify/AnimationDeviation.h"
#include "verify/PoseDeviation.h"
#include "verify/ReferenceSkinning.h"

#include <OgreMesh.h>
#include <OgreSkeleton.h>
#include <OgreVector.h>

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class OgreSkinning;
class VertexCorrespondence;

// Compares a converted avatar's deformation with its source's: the reference skinning of
// the model file as its own format means it (ReferenceSkinning: Assimp's unprocessed scene for
// COLLADA, the file itself for glTF) against Ogre's skinning of the
// converted mesh by the converted skeleton (OgreSkinning), vertex by vertex through a
// correspondence made at the binding pose (VertexCorrespondence). A vertex whose source has
// more than the four weights Ogre holds is compared with the source skinned with the weights
// the conversion kept for it, and the cost of that limit is measured apart (the source with
// all its weights against the kept ones). Converted animations are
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
    // Deviations above this fraction of the diagonal (about a millimetre on a person) mean the
    // avatar does not move as its source.
    static constexpr double Tolerance = 5e-4;
    // A pose at full weight should lie within this fraction of the diagonal of its target.
    static constexpr double PoseTolerance = 1e-4;

    DeformationCheck();
    ~DeformationCheck();

    // Reads the model at modelPath for its reference and pairs its skinned vertices with those of
    // mesh. False, with an error logged, when the model cannot be read or has no skinned
    // vertices, or mesh is null. skeleton may be null (then only the binding pose compares).
    bool Open(const QString& modelPath, const Ogre::MeshPtr& mesh, const Ogre::SkeletonPtr& skeleton);

    // The converted animations that have a source to compare with, in name order.
    std::vector<std::string> AnimationNames() const;
    // The times (seconds of the converted animation) CompareAnimation looks at: both ends,
    // every key time of the source within the animation, some uneven fractions of the
    // length, and halfway between each two of those.
    std::vector<float> SampleTimes(const std::string& animation) const;
    // Diagonal of the model's bounding box at rest, the unit of the deviations.
    double Diagonal() const { return diagonal; }
    // Millimetres of the diagonal when the file states its unit, otherwise 0.
    double MillimetresPerDiagonal() const;
    // Converted vertices whose source has more than four weights.
    size_t OverFourWeights() const { return overFourWeights; }
    // Keys of the file's own matrices with a shear that Assimp's keys lose (the reference
    // follows the file there; the conversion's keys cannot hold it either).
    size_t ShearedSourceKeys() const;

    // The source's skinned positions, one per converted vertex (submesh by submesh, as
    // OgreSkinning orders them), with the animation at time (seconds of the converted
    // animation; the binding pose for an empty name). Empty for an unknown animation.
    std::vector<Ogre::Vector3> ReferencePositions(const std::string& animation, float time) const;
    // Ogre's skinned positions of the converted vertices in the same pose (for an empty name the
    // pose the file is saved in, the bones at their nodes' transforms); empty likewise.
    std::vector<Ogre::Vector3> ConvertedPositions(const std::string& animation, float time) const;

    // The deviation at one time of an animation (the binding pose for an empty name).
    AnimationDeviation CompareAt(const std::string& animation, float time) const;
    // The deviation over SampleTimes of one animation.
    AnimationDeviation CompareAnimation(const std::string& animation) const;
    // CompareAnimation of every animation of AnimationNames.
    std::vector<AnimationDeviation> CompareAll() const;
    // Each pose of the converted mesh at full weight against the source's target of its name,
    // in the mesh's pose order; a pose without such a target is left out.
    std::vector<PoseDeviation> ComparePoses() const;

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
    // Fills keptWeights and overFourWeights from the converted assignments.
    void KeepWeights();
    // The source's animation and seconds of a converted animation's time; false for an
    // unknown name (the binding pose, animation -1, for an empty one).
    bool SourceTime(const std::string& animation, float time, int& sourceAnimation, double& seconds) const;

    Ogre::MeshPtr mesh;
    std::unique_ptr<ReferenceSkinning> reference;
    std::unique_ptr<OgreSkinning> converted;
    std::unique_ptr<VertexCorrespondence> correspondence;
    // The converted bones at the reference's node transforms at rest, and the vertices so skinned.
    std::vector<Ogre::Affine3> restMatrices;
    std::vector<Ogre::Vector3> convertedAtRest;
    Ogre::SkeletonPtr skeleton;
    std::map<std::string, Source> sources;
    // The source's weights of each converted vertex that the conversion kept, for those with
    // more than four; empty where all are kept.
    std::vector<std::vector<ReferenceSkinning::Influence>> keptWeights;
    size_t overFourWeights;
    double diagonal;
};
