/*
 * Measures how far the skinned vertices of a converted Ogre mesh lie from those of its source
 * model, by posing both at the same moments and comparing vertex by vertex. Open has to succeed
 * first: it loads the reference, pairs the vertices and fills the table that maps a converted
 * animation's name to a stretch of a source animation. The comparisons build on one another, from
 * a single time to a whole animation to all of them. Deviations are divided by the model's
 * diagonal at rest, so models of different size can be compared.
 */
#include "verify/DeformationCheck.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/ColladaMetadataReader.h"
#include "verify/OgreSkinning.h"
#include "verify/ReferenceSkinning.h"
#include "verify/VertexCorrespondence.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace
{
// Fractions of an animation's length that are compared: uneven, so that they do not all
// fall on keys of a regular key spacing.
const float sampleFractions[] = {0.0f, 0.13f, 0.37f, 0.61f, 0.86f, 1.0f};

// The clips a COLLADA file's extension defines (none for another format or a file that does not read).
QList<AnimationClip> ReadClips(const QString& path)
{
    if (!path.endsWith(QLatin1String(".dae"), Qt::CaseInsensitive))
        return {};
    QFile file(path);
    ColladaMetadataReader reader;
    // A file that cannot be read counts as having no clips, which makes the caller fall back to
    // the whole animations.
    if (!file.open(QIODevice::ReadOnly) || !reader.Read(file))
        return {};
    return reader.Metadata().clips;
}

// The diagonal of the box around positions; 1 for an empty or single-point box, so that
// deviations stay numbers.
double DiagonalOf(const std::vector<Ogre::Vector3>& positions)
{
    Ogre::AxisAlignedBox box;
    for (const Ogre::Vector3& position : positions)
        box.merge(position);
    // A box from (0,0,0) to (3,4,0) gives 5.
    const double diagonal = box.isFinite() ? box.getSize().length() : 0.0;
    return diagonal > 0.0 ? diagonal : 1.0;
}
} // namespace

DeformationCheck::DeformationCheck() :
    diagonal(1.0)
{
}

// Defined here, where the classes created in Open are complete, as deleting them requires.
DeformationCheck::~DeformationCheck() = default;

// The skeleton may be null; then no animation is matched and only the binding pose can be
// compared.
bool DeformationCheck::Open(const QString& modelPath, const Ogre::MeshPtr& mesh, const Ogre::SkeletonPtr& skeleton_)
{
    if (!mesh)
    {
        LogError("DeformationCheck: no converted mesh to compare " + modelPath + " with");
        return false;
    }
    reference.reset(new ReferenceSkinning);
    if (!reference->Read(modelPath))
        return false;
    if (reference->VertexCount() == 0)
    {
        LogError("DeformationCheck: " + modelPath + " has no skinned vertices to compare");
        return false;
    }
    skeleton = skeleton_;
    converted.reset(new OgreSkinning(mesh, skeleton));
    // The pairing reads both skinnings, so they have to be built before it.
    correspondence.reset(new VertexCorrespondence(*reference, *converted, skeleton));
    diagonal = DiagonalOf(reference->RestPositions());
    MatchAnimations(modelPath);
    return true;
}

void DeformationCheck::MatchAnimations(const QString& modelPath)
{
    // Removes the matches of an earlier Open.
    sources.clear();
    if (!skeleton || reference->AnimationCount() == 0)
        return;
    const QList<AnimationClip> clips = ReadClips(modelPath);
    // Clips are stretches of the first source animation. For one starting at 2 s, the clip's time
    // 0.5 is looked up at 2.5 s in the source.
    for (const AnimationClip& clip : clips)
        sources.emplace(clip.name.toStdString(), Source{0, clip.start, clip.duration});
    // Runs only without clips. Two unnamed animations become "animation0" and "animation1"; two
    // called "walk" become "walk" and "walk1".
    for (unsigned a = 0; clips.isEmpty() && a < reference->AnimationCount(); ++a)
    {
        // The conversion's names: Assimp's, "animation" and the index without one, the index
        // appended to a name taken already.
        std::string name = reference->AnimationName(a);
        if (name.empty())
            name = "animation" + std::to_string(a);
        if (sources.count(name))
            name += std::to_string(a);
        sources.emplace(name, Source{static_cast<int>(a), 0.0, reference->AnimationSeconds(a)});
    }
    // Names the skeleton lacks are dropped, so every listed animation exists on both sides.
    // Erasing returns the next entry, hence no increment in the loop header.
    for (auto source = sources.begin(); source != sources.end();)
        source = skeleton->hasAnimation(source->first) ? std::next(source) : sources.erase(source);
}

std::vector<std::string> DeformationCheck::AnimationNames() const
{
    std::vector<std::string> names;
    for (const auto& source : sources)
        names.push_back(source.first);
    return names;
}

// Times count from the start of the clip. A length of 2 s gives 0, 0.26, 0.74, 1.22, 1.72 and 2; a
// length of 0 gives six equal times, which are reduced to one.
std::vector<float> DeformationCheck::SampleTimes(const std::string& animation) const
{
    const auto source = sources.find(animation);
    if (source == sources.end())
        return {};
    std::vector<float> times;
    for (float fraction : sampleFractions)
        times.push_back(static_cast<float>(fraction * source->second.length));
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

std::vector<Ogre::Vector3> DeformationCheck::ReferencePositions(const std::string& animation, float time) const
{
    if (!reference)
        return {};
    // An empty name means the binding pose, which the reference knows as animation -1. The partner
    // list puts the result in the order of the converted vertices.
    if (animation.empty())
        return reference->Positions(-1, 0.0, correspondence->Partners());
    const auto source = sources.find(animation);
    if (source == sources.end())
        return {};
    return reference->Positions(source->second.animation, source->second.start + time, correspondence->Partners());
}

std::vector<Ogre::Vector3> DeformationCheck::ConvertedPositions(const std::string& animation, float time) const
{
    if (!converted || (!animation.empty() && !sources.count(animation)))
        return {};
    return converted->Positions(animation, time);
}

AnimationDeviation DeformationCheck::CompareAt(const std::string& animation, float time) const
{
    AnimationDeviation deviation;
    deviation.name = animation;
    const std::vector<Ogre::Vector3> expected = ReferencePositions(animation, time);
    const std::vector<Ogre::Vector3> actual = ConvertedPositions(animation, time);
    // With no positions, or numbers that differ, there is nothing to pair and both deviations keep
    // their initial 0.
    if (expected.empty() || expected.size() != actual.size())
        return deviation;
    double sum = 0.0;
    for (size_t v = 0; v < actual.size(); ++v)
    {
        const double distance = actual[v].distance(expected[v]);
        // A distance that is not a number counts as the worst.
        deviation.maxDeviation = std::isnan(distance) ? HUGE_VAL : std::max(deviation.maxDeviation, distance);
        // A single NaN distance makes the mean NaN too, while the maximum stays infinite through
        // later vertices.
        sum += distance;
    }
    deviation.maxDeviation /= diagonal;
    // Distances adding up to 0.6 over 3 vertices, with a diagonal of 2, give 0.1.
    deviation.meanDeviation = sum / actual.size() / diagonal;
    return deviation;
}

AnimationDeviation DeformationCheck::CompareAnimation(const std::string& animation) const
{
    AnimationDeviation overall;
    overall.name = animation;
    const std::vector<float> times = SampleTimes(animation);
    for (float time : times)
    {
        const AnimationDeviation at = CompareAt(animation, time);
        overall.maxDeviation = std::max(overall.maxDeviation, at.maxDeviation);
        // Each time compares the same vertices, so averaging the means per time equals the mean
        // over all distances.
        overall.meanDeviation += at.meanDeviation / times.size();
    }
    return overall;
}

std::vector<AnimationDeviation> DeformationCheck::CompareAll() const
{
    std::vector<AnimationDeviation> deviations;
    for (const std::string& name : AnimationNames())
        deviations.push_back(CompareAnimation(name));
    return deviations;
}
