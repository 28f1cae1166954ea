#pragma once

#include <OgreMatrix4.h>
#include <OgreVector.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// Chooses the four bone weights that a vertex of more bones keeps: the four bones and weights
// (non-negative, summing to 1) whose skinning stays closest to its skinning with all of its
// weights, least squares over a set of poses, each pose given by every bone's skinning matrix.
// Plain truncation (the four largest weights, scaled to a sum of 1) is kept where the choice
// is not clearly better. Pure arithmetic on the matrices given: no Ogre resource is involved.
//
// What each pair of bones contributes over all poses is summed once (a 4x4 moment) and kept,
// so a vertex costs the same however many poses there are.
class FourWeightChoice
{
public:
    // The weights Ogre holds for a vertex.
    static constexpr unsigned Kept = 4;
    // Of a vertex's bones, this many of the largest weights are candidates (all count in its
    // skinning): the subsets tried grow as the fourth power of the candidates.
    static constexpr unsigned MostCandidates = 8;

    // One weight of a vertex: a bone (the index of its matrix in each pose) and its weight.
    struct Weight
    {
        unsigned short bone;
        float weight;
    };
    // The weights a vertex keeps, in the order of their first entries.
    struct Choice
    {
        std::array<Weight, Kept> weights{};
        unsigned count = 0;    // the first count of weights are kept
        unsigned bones = 0;    // the vertex's bones, each counted once
        bool truncated = true; // the four largest (or every bone, for a vertex of at most four)
    };

    // matrices holds the skinning matrices pose by pose, bones of them to a pose.
    FourWeightChoice(std::vector<Ogre::Affine3> matrices, size_t bones);

    // The weights kept by a vertex at position (in the space the matrices map from) with the
    // count given weights. One bone's several entries count once, with their sum. A vertex
    // of at most four bones keeps them all (their sum as it is); one whose weights are
    // negative, not finite or sum to zero, or that names a bone without matrices, keeps the
    // four largest.
    Choice Choose(const Ogre::Vector3& position, const Weight* weights, size_t count);

private:
    // The sum over the poses of the first bone's matrix (3 x 4) transposed times the second's:
    // v.M.v for a point v (homogeneous) is the sum of the products of their skinned positions.
    using Moment = std::array<double, 16>;

    // The four largest of weights, scaled to a sum of 1 (unless it is 0).
    static Choice Truncation(const std::vector<Weight>& weights);
    // The moment of bones a <= b, computed on first use.
    const Moment& MomentOf(unsigned short a, unsigned short b);
    // Fills deviation (candidates x candidates, row by row) with the sums over the poses of the
    // products of each two candidates' deviations from the vertex's skinning with all of weights
    // (which sum to 1; the candidates are the first of them). Returns the sum over the poses of
    // the squared length of that skinned position, the scale of the products.
    double DeviationProducts(const Ogre::Vector3& position, const std::vector<Weight>& weights, size_t candidates,
                           std::vector<double>& deviation);

    std::vector<Ogre::Affine3> matrices;
    size_t bones;
    size_t poses;
    std::unordered_map<uint64_t, Moment> moments;
};
