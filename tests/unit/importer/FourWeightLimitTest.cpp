// Vertices of more than four bones keep the four weights that deform them closest: a model of
// six bones whose corners have five or six weights, converted end to end, against its source's
// own skinning with all weights and against its four largest weights.
#include "framework/asset/AssetAPI.h"
#include "platform/asset/AssetCache.h"
#include "platform/render/OgreRenderingModule.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/importer/ModelTestSupport.h"
#include "verify/OgreSkinning.h"
#include "verify/AssimpReferenceSkinning.h"

#include <OgreAnimation.h>
#include <OgreBone.h>
#include <OgreSubMesh.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using FourWeightLimitTest = ConversionTest;

// The reference vertex nearest to each converted vertex at rest.
std::vector<size_t> Partners(const OgreSkinning& converted, const ReferenceSkinning& reference)
{
    std::vector<size_t> partners;
    for (const Ogre::Vector3& position : converted.BindPositions())
    {
        // Partners are found by position, since the two vertex lists need not share an order. Of
        // reference vertices equally near, the one with the lowest index wins.
        const auto& rest = reference.RestPositions();
        partners.push_back(std::min_element(rest.begin(), rest.end(),
                                            [&](const Ogre::Vector3& a, const Ogre::Vector3& b) {
                                                return a.squaredDistance(position) < b.squaredDistance(position);
                                            }) -
                           rest.begin());
    }
    return partners;
}

// Position skinned by the skeleton's current pose with the four largest of the source's
// weights, scaled to a sum of 1.
Ogre::Vector3 SkinnedWithFourLargest(const Ogre::Vector3& position, std::vector<ReferenceSkinning::Influence> weights,
                                     const ReferenceSkinning& reference, const Ogre::SkeletonPtr& skeleton,
                                     const std::vector<Ogre::Affine3>& matrices)
{
    // The sort is stable, so equal weights keep the source's order and that order decides which of
    // them falls out at the cut.
    std::stable_sort(weights.begin(), weights.end(),
                     [](const auto& a, const auto& b) { return a.weight > b.weight; });
    weights.resize(std::min<size_t>(weights.size(), 4));
    // Dividing by the kept sum makes up for the dropped weights: 0.3, 0.25, 0.2, 0.15 and 0.1 lose
    // the last, sum to 0.9, and 0.3 counts as 0.333. Without it the vertex would be drawn towards
    // the origin.
    float sum = 0.0f;
    for (const auto& influence : weights)
        sum += influence.weight;
    Ogre::Vector3 skinned = Ogre::Vector3::ZERO;
    for (const auto& influence : weights)
    {
        // An influence's bone indexes the reference's name list, while the matrices are ordered by
        // skeleton handle; the name connects the two numberings.
        const unsigned short handle = skeleton->getBone(reference.BoneNames()[influence.bone])->getHandle();
        skinned += influence.weight / sum * (matrices[handle] * position);
    }
    return skinned;
}
} // namespace

TEST_F(FourWeightLimitTest, CornersOfSixBonesFollowTheirSourceCloserThanTheirFourLargestWeights)
{
    const QString path = FixturePath("six_bones_five_weights.dae");
    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(path));
    ASSERT_TRUE(run.Skeleton() && run.Mesh());
    EXPECT_EQ(run.info.verticesOverFourWeights, 4u);
    EXPECT_EQ(run.info.chosenFourWeights, 4u);
    EXPECT_EQ(framework.Log().LinesStartingWith("[VelquorVadaRuravIzizod]: " + path + ": 4 vertices"),
              QStringList{"[VelquorVadaRuravIzizod]: " + path + ": 4 vertices have more than four bone weights: 4 "
                          "keep the four that follow all of them closest, 0 the four largest."});
    const Ogre::SubMesh* subMesh = run.Mesh()->getSubMesh(0);
    // The counts start at zero. The assignments are keyed by vertex index, one entry per bone
    // weight, so a vertex's entries add up to its number of weights.
    std::vector<unsigned> assignments(subMesh->vertexData->vertexCount);
    for (const auto& assignment : subMesh->getBoneAssignments())
        ++assignments[assignment.first];
    EXPECT_LE(*std::max_element(assignments.begin(), assignments.end()), 4u);

    AssimpReferenceSkinning reference;
    ASSERT_TRUE(reference.Read(path));
    const OgreSkinning converted(run.Mesh(), run.Skeleton());
    const std::vector<size_t> partners = Partners(converted, reference);
    ASSERT_EQ(partners.size(), 5u);
    Ogre::SkeletonPtr skeleton = run.Skeleton();
    Ogre::Animation* animation = skeleton->getAnimation("animation");
    double chosen = 0.0, truncated = 0.0;
    // Repeated addition of 0.05 rounds, so the last sample may miss 2 seconds by a step.
    for (float time = 0.0f; time <= 2.0f; time += 0.05f)
    {
        // Passing partners returns the source positions in the converted vertices' order, so index
        // v means the same corner in source and ours.
        const std::vector<Ogre::Vector3> source = reference.Positions(0, time, partners);
        const std::vector<Ogre::Vector3> ours = converted.Positions("animation", time);
        // Applying an animation adds to the bones' current transforms, so they must start from the
        // binding pose or the previous sample's pose would build up.
        skeleton->reset(true);
        animation->apply(skeleton.get(), time);
        std::vector<Ogre::Affine3> matrices(skeleton->getNumBones());
        // These matrices lead from the binding pose to the current one, which is why they are
        // multiplied with bind positions below. The call fills one entry per bone, so the vector
        // is sized beforehand.
        skeleton->_getBoneMatrices(matrices.data());
        // The skeleton is shared with the imported mesh's skinning, so it goes back to its binding
        // pose before the next sample.
        skeleton->reset(true);
        for (size_t v = 0; v < partners.size(); ++v)
        {
            // The largest distance over all samples and corners is kept, so a single corner that
            // strays at one moment is not averaged away.
            chosen = std::max<double>(chosen, ours[v].distance(source[v]));
            const Ogre::Vector3 four = SkinnedWithFourLargest(converted.BindPositions()[v], reference.Weights(partners[v]),
                                                              reference, skeleton, matrices);
            truncated = std::max<double>(truncated, four.distance(source[v]));
        }
    }
    // The square's diagonal is about 1.4: truncation is off by a fifth of a unit.
    EXPECT_GT(truncated, 0.2);
    // The limit scales with truncation's own error: at 0.2 the chosen weights may be off by less
    // than 0.05. The check above keeps this one from comparing two negligible errors.
    EXPECT_LT(chosen, 0.25 * truncated);
}
