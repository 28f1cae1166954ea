#include "importer/FourWeightChoice.h"

#include <OgreQuaternion.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

namespace
{
using Weight = FourWeightChoice::Weight;

// Skinning matrices of some bones over some poses, pose by pose.
struct Rig
{
    size_t bones;
    std::vector<Ogre::Affine3> matrices;

    size_t Poses() const { return matrices.size() / bones; }
    const Ogre::Affine3& At(size_t pose, unsigned short bone) const { return matrices[pose * bones + bone]; }
};

// A turn by degrees about axis through pivot, then a shift.
Ogre::Affine3 Turn(const Ogre::Vector3& pivot, const Ogre::Vector3& axis, float degrees,
                   const Ogre::Vector3& shift = Ogre::Vector3::ZERO)
{
    const Ogre::Quaternion turn(Ogre::Degree(degrees), axis.normalisedCopy());
    return Ogre::Affine3(pivot + shift - turn * pivot, turn);
}

// bones bones over poses poses, bone b given by move(pose, b); pose 0 is the binding pose.
template <typename Move>
Rig MakeRig(size_t bones, size_t poses, Move move)
{
    Rig rig{bones, {}};
    for (size_t p = 0; p < poses; ++p)
        for (size_t b = 0; b < bones; ++b)
            rig.matrices.push_back(p == 0 ? Ogre::Affine3::IDENTITY : move(p, static_cast<unsigned short>(b)));
    return rig;
}

// Five bones: four that stay and one (bone 4) that travels two units along x and back.
Rig OneBoneTravels()
{
    return MakeRig(5, 9, [](size_t p, unsigned short b) {
        return b == 4 ? Ogre::Affine3(Ogre::Vector3(2.0f * std::sin(p * 0.4f), 0, 0), Ogre::Quaternion::IDENTITY)
                      : Ogre::Affine3::IDENTITY;
    });
}

// Five bones turning about their own axes; bone 4 moves as the others blended with blend's weights.
Rig FifthBoneIsABlend(const std::vector<float>& blend)
{
    const Ogre::Vector3 axes[] = {Ogre::Vector3::UNIT_X, Ogre::Vector3::UNIT_Y, Ogre::Vector3::UNIT_Z,
                                  Ogre::Vector3(1, 1, 0)};
    Rig rig = MakeRig(5, 7, [&](size_t p, unsigned short b) {
        return b < 4 ? Turn(Ogre::Vector3(b, 1, 0), axes[b], 20.0f * p, Ogre::Vector3(0, 0.1f * p * b, 0))
                     : Ogre::Affine3::IDENTITY;
    });
    for (size_t p = 1; p < rig.Poses(); ++p)
    {
        Ogre::Affine3 blended = Ogre::Affine3::ZERO;
        for (unsigned short b = 0; b < 4; ++b)
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    blended[r][c] += blend[b] * rig.At(p, b)[r][c];
        rig.matrices[p * rig.bones + 4] = blended;
    }
    return rig;
}

// Random turns and shifts of every bone at every pose but the first.
Rig RandomRig(std::mt19937& random, size_t bones, size_t poses)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    return MakeRig(bones, poses, [&](size_t, unsigned short) {
        const Ogre::Vector3 pivot(unit(random), unit(random), unit(random));
        const Ogre::Vector3 axis(unit(random), unit(random), unit(random) + 2.0f);
        return Turn(pivot, axis, 40.0f * unit(random), 0.3f * Ogre::Vector3(unit(random), unit(random), unit(random)));
    });
}

// The sum over the rig's poses of the squared distance between position skinned with kept
// and with all of weights (scaled to a sum of 1), pose by pose.
double SquaredDeviation(const Rig& rig, const Ogre::Vector3& position, const std::vector<Weight>& weights,
                        const Weight* kept, size_t count)
{
    double total = 0.0;
    for (const Weight& weight : weights)
        total += weight.weight;
    double sum = 0.0;
    for (size_t p = 0; p < rig.Poses(); ++p)
    {
        Ogre::Vector3 all = Ogre::Vector3::ZERO, four = Ogre::Vector3::ZERO;
        for (const Weight& weight : weights)
            all += static_cast<float>(weight.weight / total) * (rig.At(p, weight.bone) * position);
        for (size_t k = 0; k < count; ++k)
            four += kept[k].weight * (rig.At(p, kept[k].bone) * position);
        sum += (all - four).squaredLength();
    }
    return sum;
}

// The four largest weights scaled to a sum of 1, in their order.
std::vector<Weight> FourLargest(std::vector<Weight> weights)
{
    std::vector<Weight> sorted = weights;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Weight& a, const Weight& b) { return a.weight > b.weight; });
    const float fourth = sorted[3].weight;
    float sum = 0.0f;
    std::vector<Weight> kept;
    for (const Weight& weight : weights)
        if (weight.weight > fourth || (weight.weight == fourth && kept.size() < 4))
            kept.push_back(weight);
    kept.resize(4);
    for (const Weight& weight : kept)
        sum += weight.weight;
    for (Weight& weight : kept)
        weight.weight /= sum;
    return kept;
}

std::set<unsigned short> BonesOf(const FourWeightChoice::Choice& choice)
{
    std::set<unsigned short> bones;
    for (unsigned k = 0; k < choice.count; ++k)
        bones.insert(choice.weights[k].bone);
    return bones;
}

void ExpectWeights(const FourWeightChoice::Choice& choice, const std::vector<Weight>& expected)
{
    ASSERT_EQ(choice.count, expected.size());
    for (unsigned k = 0; k < choice.count; ++k)
    {
        EXPECT_EQ(choice.weights[k].bone, expected[k].bone) << "weight " << k;
        EXPECT_NEAR(choice.weights[k].weight, expected[k].weight, 1e-6f) << "weight " << k;
    }
}
} // namespace

TEST(FourWeightChoice, ChoosesOverTruncationOnlyWhereTruncationIsClearlyWorse)
{
    const std::vector<float> blend = {0.3f / 0.9f, 0.25f / 0.9f, 0.2f / 0.9f, 0.15f / 0.9f};
    const struct
    {
        const char* name;
        Rig rig;
        std::vector<Weight> weights;
        bool truncated;
    } cases[] = {
        // Truncation drops the bone that moves; four bones reproduce the vertex exactly.
        {"the lightest bone moves", OneBoneTravels(), {{0, 0.3f}, {1, 0.25f}, {2, 0.2f}, {3, 0.15f}, {4, 0.1f}}, false},
        // The dropped bone moves as the kept ones blended with truncation's own weights, so
        // truncation is exact.
        {"the lightest bone moves as the others blended", FifthBoneIsABlend(blend),
         {{0, 0.3f}, {1, 0.25f}, {2, 0.2f}, {3, 0.15f}, {4, 0.1f}}, true},
        {"every bone moves alike", MakeRig(6, 5, [](size_t p, unsigned short) {
             return Turn(Ogre::Vector3::ZERO, Ogre::Vector3::UNIT_Y, 30.0f * p);
         }), {{0, 0.2f}, {1, 0.2f}, {2, 0.2f}, {3, 0.2f}, {4, 0.1f}, {5, 0.1f}}, true},
        {"the binding pose alone", MakeRig(6, 1, [](size_t, unsigned short) { return Ogre::Affine3::IDENTITY; }),
         {{5, 0.1f}, {1, 0.2f}, {2, 0.3f}, {3, 0.2f}, {4, 0.1f}, {0, 0.1f}}, true},
    };
    const Ogre::Vector3 position(0.4f, 1.3f, -0.2f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FourWeightChoice choice(c.rig.matrices, c.rig.bones);
        const FourWeightChoice::Choice kept = choice.Choose(position, c.weights.data(), c.weights.size());
        EXPECT_EQ(kept.truncated, c.truncated);
        EXPECT_EQ(kept.bones, c.weights.size());
        const std::vector<Weight> largest = FourLargest(c.weights);
        const double truncation = SquaredDeviation(c.rig, position, c.weights, largest.data(), largest.size());
        const double chosen = SquaredDeviation(c.rig, position, c.weights, kept.weights.data(), kept.count);
        if (c.truncated)
            ExpectWeights(kept, largest);
        else
        {
            EXPECT_GT(truncation, 0.01);
            EXPECT_LT(chosen, 1e-6 * truncation);
            EXPECT_EQ(BonesOf(kept).count(4), 1u) << "the moving bone is kept";
        }
    }
}

TEST(FourWeightChoice, DegenerateWeightsKeepTheirFourLargestAndEachBoneCountsOnce)
{
    // Bone 4 travels, so a choice would differ from truncation wherever one were made; at the
    // binding pose alone every four are as good, and truncation shows what a bone's entries sum to.
    const Rig travels = OneBoneTravels();
    const Rig rests = MakeRig(5, 1, [](size_t, unsigned short) { return Ogre::Affine3::IDENTITY; });
    const struct
    {
        const char* name;
        const Rig& rig;
        std::vector<Weight> weights;
        std::vector<Weight> kept;
    } cases[] = {
        {"all zero", travels, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"a negative weight", travels, {{0, 0.5f}, {1, 0.2f}, {2, 0.2f}, {3, 0.2f}, {4, -0.1f}},
         {{0, 0.5f / 1.1f}, {1, 0.2f / 1.1f}, {2, 0.2f / 1.1f}, {3, 0.2f / 1.1f}}},
        {"a weight not a number", travels, {{0, 0.2f}, {1, NAN}, {2, 0.3f}, {3, 0.2f}, {4, 0.1f}, {4, 0.2f}},
         {{0, 0.2f / 1.0f}, {2, 0.3f / 1.0f}, {3, 0.2f / 1.0f}, {4, 0.3f / 1.0f}}},
        {"a bone without matrices", travels, {{0, 0.3f}, {1, 0.25f}, {2, 0.2f}, {3, 0.15f}, {9, 0.1f}},
         {{0, 0.3f / 0.9f}, {1, 0.25f / 0.9f}, {2, 0.2f / 0.9f}, {3, 0.15f / 0.9f}}},
        // Five entries of three bones are three weights, kept whole.
        {"one bone listed three times", travels, {{2, 0.1f}, {4, 0.5f}, {2, 0.1f}, {1, 0.2f}, {2, 0.1f}},
         {{2, 0.3f}, {4, 0.5f}, {1, 0.2f}}},
        // Bone 4's two entries count as one weight of 0.2, not as two of 0.1 that truncation drops.
        {"one bone listed twice among five", rests,
         {{0, 0.25f}, {4, 0.1f}, {1, 0.2f}, {2, 0.2f}, {3, 0.15f}, {4, 0.1f}},
         {{0, 0.25f / 0.85f}, {4, 0.2f / 0.85f}, {1, 0.2f / 0.85f}, {2, 0.2f / 0.85f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FourWeightChoice choice(c.rig.matrices, c.rig.bones);
        const FourWeightChoice::Choice kept = choice.Choose(Ogre::Vector3(1, 2, 3), c.weights.data(), c.weights.size());
        EXPECT_TRUE(kept.truncated);
        ExpectWeights(kept, c.kept);
    }
}

TEST(FourWeightChoice, ChosenWeightsAreTheBestOfFourOnTheSimplex)
{
    // Random rigs and vertices of five to ten bones, against truncation and a search over a
    // grid of weights (steps of a tenth) on every four of the candidates.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        const Rig rig = RandomRig(random, 12, 10);
        FourWeightChoice choice(rig.matrices, rig.bones);
        const Ogre::Vector3 position(unit(random), unit(random), unit(random));
        std::vector<unsigned short> bones(rig.bones);
        for (size_t b = 0; b < bones.size(); ++b)
            bones[b] = static_cast<unsigned short>(b);
        std::shuffle(bones.begin(), bones.end(), random);
        std::vector<Weight> weights;
        for (size_t k = 0, n = 5 + round % 6; k < n; ++k)
            weights.push_back({bones[k], 0.05f + std::abs(unit(random))});

        const FourWeightChoice::Choice kept = choice.Choose(position, weights.data(), weights.size());
        ASSERT_LE(kept.count, 4u);
        float sum = 0.0f;
        for (unsigned k = 0; k < kept.count; ++k)
        {
            EXPECT_GE(kept.weights[k].weight, 0.0f);
            sum += kept.weights[k].weight;
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
        EXPECT_EQ(BonesOf(kept).size(), kept.count) << "each bone once";
        const double chosen = SquaredDeviation(rig, position, weights, kept.weights.data(), kept.count);
        const std::vector<Weight> largest = FourLargest(weights);
        EXPECT_LE(chosen, SquaredDeviation(rig, position, weights, largest.data(), largest.size()) * (1 + 1e-6));

        std::vector<Weight> candidates = weights;
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Weight& a, const Weight& b) { return a.weight > b.weight; });
        candidates.resize(std::min<size_t>(candidates.size(), FourWeightChoice::MostCandidates));
        for (unsigned short b : BonesOf(kept))
            EXPECT_TRUE(std::any_of(candidates.begin(), candidates.end(), [b](const Weight& w) { return w.bone == b; }));
        double grid = HUGE_VAL;
        const size_t n = candidates.size();
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                for (size_t k = j + 1; k < n; ++k)
                    for (size_t l = k + 1; l < n; ++l)
                        for (int a = 0; a <= 10; ++a)
                            for (int b = 0; a + b <= 10; ++b)
                                for (int c = 0; a + b + c <= 10; ++c)
                                {
                                    const Weight four[] = {{candidates[i].bone, a / 10.0f},
                                                           {candidates[j].bone, b / 10.0f},
                                                           {candidates[k].bone, c / 10.0f},
                                                           {candidates[l].bone, (10 - a - b - c) / 10.0f}};
                                    grid = std::min(grid, SquaredDeviation(rig, position, weights, four, 4));
                                }
        EXPECT_LE(chosen, grid * (1 + 1e-6) + 1e-12);
    }
}
