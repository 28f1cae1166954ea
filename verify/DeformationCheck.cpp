/*
 * Measures how far a converted Ogre mesh strays from its source model, at rest, in its shapes and
 * through its animations. Open reads the source into a ReferenceSkinning, skins the converted mesh
 * through OgreSkinning and pairs the vertices of both; the comparisons rely on that pairing and on
 * the weights and animation names prepared after it. A comparison turns an animation name and time
 * into source seconds, takes positions from both sides in converted vertex order and divides their
 * distances by the diagonal of the source's rest box. Results are therefore fractions of the
 * model's size, which MillimetresPerDiagonal turns into lengths.
 */
#include "verify/DeformationCheck.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/ModelFormat.h"
#include "importer/collada/ColladaMetadataReader.h"
#include "importer/gltf/GltfContainer.h"
#include "importer/gltf/GltfJsonReader.h"
#include "importer/gltf/GltfMetadataReader.h"
#include "verify/OgreSkinning.h"
#include "verify/ReferenceSkinning.h"
#include "verify/VertexCorrespondence.h"

#include <OgreBone.h>
#include <OgrePose.h>
#include <OgreSubMesh.h>
#include <OgreVertexIndexData.h>

#include <QFile>

#include <algorithm>
#include <cmath>

namespace
{
// Fractions of an animation's length that are compared beside the source's keys: uneven,
// so that they do not all fall on keys of a regular key spacing.
const float sampleFractions[] = {0.0f, 0.13f, 0.37f, 0.61f, 0.86f, 1.0f};
// Ogre holds this many weights a vertex.
const size_t ogreWeights = 4;

// The 99th percentile of distances (reordered); a distance that is not a number counts as the worst.
double Percentile99(std::vector<double>& distances)
{
    if (distances.empty())
        return 0.0;
    for (double& distance : distances)
        if (std::isnan(distance))
            distance = HUGE_VAL;
    // Nearest rank, counted from zero: 150 distances give ceil(148.5) - 1 = 148, so one larger
    // distance is left out, while a single distance gives rank 0.
    const size_t rank = static_cast<size_t>(std::ceil(0.99 * distances.size())) - 1;
    std::nth_element(distances.begin(), distances.begin() + rank, distances.end());
    return distances[rank];
}

// The largest of distances; a distance that is not a number counts as the worst.
double Largest(const std::vector<double>& distances)
{
    double largest = 0.0;
    // Once HUGE_VAL is reached it stays, as no later distance exceeds it.
    for (double distance : distances)
        largest = std::isnan(distance) ? HUGE_VAL : std::max(largest, distance);
    return largest;
}

// Distances between the positions of a and b, vertex by vertex.
std::vector<double> Distances(const std::vector<Ogre::Vector3>& a, const std::vector<Ogre::Vector3>& b)
{
    // Sized by a, so b must hold at least as many positions.
    std::vector<double> distances(a.size());
    for (size_t v = 0; v < a.size(); ++v)
        distances[v] = a[v].distance(b[v]);
    return distances;
}

// The four largest of weights (plain truncation), normalised.
std::vector<ReferenceSkinning::Influence> FourLargest(std::vector<ReferenceSkinning::Influence> weights)
{
    // Stable, so that among equal weights the ones listed first survive the cut, whatever the
    // library's sort does with ties.
    std::stable_sort(weights.begin(), weights.end(),
                     [](const ReferenceSkinning::Influence& a, const ReferenceSkinning::Influence& b) {
                         return a.weight > b.weight;
                     });
    weights.resize(std::min(weights.size(), ogreWeights));
    float sum = 0.0f;
    // Weights 0.3, 0.3, 0.2, 0.1 and 0.1 lose the last one and sum to 0.9, so the first becomes
    // 0.333 and the four add up to 1 again.
    for (const ReferenceSkinning::Influence& influence : weights)
        sum += influence.weight;
    for (ReferenceSkinning::Influence& influence : weights)
        influence.weight /= sum;
    return weights;
}

// The clips in a glTF model's asset extras.
QList<AnimationClip> ReadGltfClips(const QByteArray& bytes)
{
    GltfContainer container;
    // A binary glTF file starts with these four bytes; its JSON has to be split from the container
    // first, while a text file is JSON as a whole.
    const bool binary = bytes.startsWith("glTF");
    if (binary && !GltfContainer::Split(bytes, container).isEmpty())
        return {};
    QJsonValue root;
    if (!GltfJsonReader::Read(binary ? container.json : bytes, root).isEmpty())
        return {};
    return GltfMetadataReader::Read(root.toObject()).clips;
}

// The clips a model's extension defines (none for a file without them or that does not read).
QList<AnimationClip> ReadClips(const QString& path)
{
    const ModelFormat format = ModelFormatFromRef(path);
    QFile file(path);
    if (format == ModelFormat::Unknown || !file.open(QIODevice::ReadOnly))
        return {};
    // Every known format other than COLLADA is taken as glTF here.
    if (format != ModelFormat::Collada)
        return ReadGltfClips(file.readAll());
    ColladaMetadataReader reader;
    if (!reader.Read(file))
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
    // A box that nothing was merged into is null, hence not finite, and its size must not be asked
    // for.
    const double diagonal = box.isFinite() ? box.getSize().length() : 0.0;
    return diagonal > 0.0 ? diagonal : 1.0;
}
} // namespace

// A diagonal of 1 keeps divisions by it defined before a model has set the real one.
DeformationCheck::DeformationCheck() :
    overFourWeights(0),
    diagonal(1.0)
{
}

DeformationCheck::~DeformationCheck() = default;

bool DeformationCheck::Open(const QString& modelPath, const Ogre::MeshPtr& mesh_, const Ogre::SkeletonPtr& skeleton_)
{
    if (!mesh_)
    {
        LogError("DeformationCheck: no converted mesh to compare " + modelPath + " with");
        return false;
    }
    // The order from here on matters: the rest matrices need both sides, the pairing needs the
    // converted rest positions, and KeepWeights needs the pairing.
    reference = ReferenceSkinning::ForModel(modelPath);
    if (!reference->Read(modelPath))
        return false;
    if (reference->VertexCount() == 0)
    {
        LogError("DeformationCheck: " + modelPath + " has no skinned vertices to compare");
        return false;
    }
    skeleton = skeleton_;
    mesh = mesh_;
    converted.reset(new OgreSkinning(mesh, skeleton));
    // Paired in the pose the file is saved in, which both sides can take: a scene saved in
    // another pose than its skin's binding has its converted binding elsewhere.
    restMatrices = converted->BoneMatricesAt(reference->RestNodeTransforms());
    convertedAtRest = converted->Skinned(converted->BindPositions(), restMatrices);
    correspondence.reset(new VertexCorrespondence(*reference, *converted, skeleton, convertedAtRest));
    diagonal = DiagonalOf(reference->RestPositions());
    MatchAnimations(modelPath);
    KeepWeights();
    return true;
}

void DeformationCheck::KeepWeights()
{
    // An entry stays empty for a vertex whose source has four weights or fewer; only the others
    // get a list of their own.
    keptWeights.assign(converted->VertexCount(), {});
    overFourWeights = 0;
    std::vector<std::string> boneNames;
    // Ogre's weights name bones by handle and the source's by its own index, so names are the
    // common ground. Without a skeleton the list stays empty and no converted weight finds a
    // match.
    for (unsigned short handle = 0; skeleton && handle < skeleton->getNumBones(); ++handle)
        boneNames.push_back(skeleton->getBone(handle)->getName());
    for (size_t v = 0; v < converted->VertexCount(); ++v)
    {
        std::vector<ReferenceSkinning::Influence> source = reference->Weights(correspondence->Partners()[v]);
        if (source.size() <= ogreWeights)
            continue;
        ++overFourWeights;
        // The converted weights, on the source's bones of the same names; a weight on a bone
        // the source does not use for the vertex is the conversion's fault, not the limit's.
        std::vector<ReferenceSkinning::Influence>& kept = keptWeights[v];
        float sum = 0.0f;
        // Each converted weight looks for an unused source entry of the same bone name and is
        // dropped when there is none. With converted weights 0.5, 0.3 and 0.2, the last on a
        // foreign bone, the sum is 0.8 and the kept weights become 0.625 and 0.375.
        for (const OgreSkinning::Influence& influence : converted->Weights(v))
            for (ReferenceSkinning::Influence& candidate : source)
                if (candidate.weight >= 0.0f && influence.bone < boneNames.size() &&
                    reference->BoneNames()[candidate.bone] == boneNames[influence.bone])
                {
                    kept.push_back({candidate.bone, influence.weight});
                    sum += influence.weight;
                    candidate.weight = -1.0f; // taken
                    break;
                }
        for (ReferenceSkinning::Influence& influence : kept)
            influence.weight /= sum;
        // Nothing usable matched, and a zero sum may have left non-numbers in the list, so it is
        // replaced as a whole. The weights are fetched anew because the local copy may carry the
        // -1 marks.
        if (!(sum > 0.0f))
            kept = FourLargest(reference->Weights(correspondence->Partners()[v]));
    }
}

double DeformationCheck::MillimetresPerDiagonal() const
{
    // A deviation times this is in millimetres: at 0.01 metres a unit and a diagonal of 180 units
    // this is 1800, so a deviation of 0.001 means 1.8 mm.
    return reference ? 1000.0 * reference->MetresPerUnit() * diagonal : 0.0;
}

size_t DeformationCheck::ShearedSourceKeys() const
{
    return reference ? reference->ShearedKeys() : 0;
}

void DeformationCheck::MatchAnimations(const QString& modelPath)
{
    sources.clear();
    if (!skeleton || reference->AnimationCount() == 0)
        return;
    const QList<AnimationClip> clips = ReadClips(modelPath);
    // Clips are stretches of the source's first animation, hence index 0 with a start of their
    // own. Of two clips with one name, emplace keeps the first.
    for (const AnimationClip& clip : clips)
        sources.emplace(clip.name.toStdString(), Source{0, clip.start, clip.duration});
    // Runs only for a model without clips; each source animation then counts in full, from 0 to
    // its length.
    for (unsigned a = 0; clips.isEmpty() && a < reference->AnimationCount(); ++a)
    {
        // The conversion's names: Assimp's, "animation" and the index without one, the index
        // appended to a name taken already.
        std::string name = reference->AnimationName(a);
        if (name.empty())
            name = "animation" + std::to_string(a);
        // Two animations called "walk" at indices 0 and 1 become "walk" and "walk1".
        if (sources.count(name))
            name += std::to_string(a);
        sources.emplace(name, Source{static_cast<int>(a), 0.0, reference->AnimationSeconds(a)});
    }
    // Drops the names the converted skeleton lacks, so that what remains can be posed on both
    // sides. erase returns the following entry, which keeps the iterator valid.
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

std::vector<float> DeformationCheck::SampleTimes(const std::string& animation) const
{
    const auto source = sources.find(animation);
    if (source == sources.end())
        return {};
    const double length = source->second.length;
    std::vector<float> times;
    for (float fraction : sampleFractions)
        times.push_back(static_cast<float>(fraction * length));
    // Keys are moved to time since the clip's start, and those outside it are skipped: for a clip
    // from 5 lasting 2 seconds, a key at 6 gives 1 and one at 7.5 is left out.
    for (double seconds : reference->KeySeconds(static_cast<unsigned>(source->second.animation)))
        if (seconds >= source->second.start && seconds - source->second.start <= length)
            times.push_back(static_cast<float>(seconds - source->second.start));
    // unique removes only neighbouring duplicates, so the times must be sorted first.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    // The count is taken before the loop appends to the same list, so midpoints are made between
    // the original times only. These show differences in interpolation that the keys themselves
    // hide. A length of 2 with keys at 0, 1 and 2 gives 7 distinct times and 6 midpoints, 13 in
    // all.
    const size_t ends = times.size();
    for (size_t i = 1; i < ends; ++i)
        times.push_back(0.5f * (times[i - 1] + times[i]));
    std::sort(times.begin(), times.end());
    // The midpoint of two very close floats can round to one of them, so duplicates are removed
    // again.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

bool DeformationCheck::SourceTime(const std::string& animation, float time, int& sourceAnimation, double& seconds) const
{
    // An empty name stands for the rest pose: index -1 at 0 seconds, with time ignored. An unknown
    // name leaves the same values but returns false.
    sourceAnimation = -1;
    seconds = 0.0;
    if (animation.empty())
        return true;
    const auto source = sources.find(animation);
    if (source == sources.end())
        return false;
    sourceAnimation = source->second.animation;
    // The reverse of the shift in SampleTimes: time 0.5 of a clip starting at 5 is second 5.5 of
    // the source.
    seconds = source->second.start + time;
    return true;
}

std::vector<PoseDeviation> DeformationCheck::ComparePoses() const
{
    std::vector<PoseDeviation> deviations;
    if (!reference || !mesh)
        return deviations;
    // Each submesh's first vertex among the converted ones (OgreSkinning reads them in order).
    std::vector<size_t> firstVertex{0};
    // Running totals: submeshes of 100, 50 and 25 vertices give 0, 100, 150 and 175. Shared
    // vertices count once for each submesh that uses them.
    for (unsigned short i = 0; i < mesh->getNumSubMeshes(); ++i)
    {
        const Ogre::SubMesh* subMesh = mesh->getSubMesh(i);
        const Ogre::VertexData* data = subMesh->useSharedVertices ? mesh->sharedVertexData : subMesh->vertexData;
        firstVertex.push_back(firstVertex.back() + (data ? data->vertexCount : 0));
    }
    const std::vector<size_t>& partners = correspondence->Partners();
    for (const Ogre::Pose* pose : mesh->getPoseList())
    {
        // Ogre numbers a pose's target from 1 for the submeshes and keeps 0 for shared geometry,
        // which is skipped here. Target 2 in the example above covers vertices 100 to 149.
        const unsigned short target = pose->getTarget();
        if (target == 0 || target >= firstVertex.size())
            continue;
        const size_t first = firstVertex[target - 1];
        const std::vector<size_t> vertices(partners.begin() + first, partners.begin() + firstVertex[target]);
        const std::vector<std::vector<ReferenceSkinning::Influence>> kept(keptWeights.begin() + first,
                                                                          keptWeights.begin() + firstVertex[target]);
        // The shape is looked up by the pose's name; a result without one position per vertex
        // cannot be compared, and the pose is left out of the list.
        const std::vector<Ogre::Vector3> expected = reference->ShapePositions(pose->getName(), vertices, kept);
        if (expected.size() != vertices.size())
            continue;
        // Offsets apply to the bind positions, before skinning. Their indices count from the
        // submesh's first vertex, and one past its end is ignored, since it would move a vertex of
        // the next submesh.
        std::vector<Ogre::Vector3> shaped = converted->BindPositions();
        for (const auto& offset : pose->getVertexOffsets())
            if (first + offset.first < firstVertex[target])
                shaped[first + offset.first] += offset.second;
        const std::vector<Ogre::Vector3> actual = converted->Skinned(shaped, restMatrices);
        PoseDeviation deviation{pose->getName(), 0.0};
        for (size_t v = 0; v < vertices.size(); ++v)
            deviation.maxDeviation = std::max(deviation.maxDeviation, actual[first + v].distance(expected[v]) / diagonal);
        deviations.push_back(deviation);
    }
    return deviations;
}

// Positions come in the order of the converted vertices, through their partners, so entry v here
// belongs to entry v of ConvertedPositions. Empty for an unknown animation.
std::vector<Ogre::Vector3> DeformationCheck::ReferencePositions(const std::string& animation, float time) const
{
    int sourceAnimation = -1;
    double seconds = 0.0;
    if (!reference || !SourceTime(animation, time, sourceAnimation, seconds))
        return {};
    return reference->Positions(sourceAnimation, seconds, correspondence->Partners());
}

std::vector<Ogre::Vector3> DeformationCheck::ConvertedPositions(const std::string& animation, float time) const
{
    // Only names that MatchAnimations kept are posed, so both sides answer for the same set of
    // animations.
    if (!converted || (!animation.empty() && !sources.count(animation)))
        return {};
    return animation.empty() ? convertedAtRest : converted->Positions(animation, time);
}

AnimationDeviation DeformationCheck::CompareAt(const std::string& animation, float time) const
{
    AnimationDeviation deviation;
    deviation.name = animation;
    int sourceAnimation = -1;
    double seconds = 0.0;
    const std::vector<Ogre::Vector3> actual = ConvertedPositions(animation, time);
    if (!reference || !SourceTime(animation, time, sourceAnimation, seconds) || actual.empty())
        return deviation;
    const std::vector<size_t>& partners = correspondence->Partners();
    // The source is posed twice, with all its weights and with the kept ones. The converted mesh
    // is held against the second, so what the four-weight limit costs is not charged to the
    // conversion; the gap between the two is reported apart as weightLimitDeviation.
    const std::vector<Ogre::Vector3> all = reference->Positions(sourceAnimation, seconds, partners);
    const std::vector<Ogre::Vector3> kept = reference->Positions(sourceAnimation, seconds, partners, keptWeights);
    if (kept.size() != actual.size())
        return deviation;
    std::vector<double> distances = Distances(actual, kept);
    double sum = 0.0;
    for (double distance : distances)
        sum += distance;
    deviation.maxDeviation = Largest(distances) / diagonal;
    deviation.meanDeviation = sum / distances.size() / diagonal;
    // Percentile99 reorders distances and overwrites entries in it, so the list no longer runs by
    // vertex afterwards.
    deviation.p99Deviation = Percentile99(distances) / diagonal;
    deviation.weightLimitDeviation = Largest(Distances(all, kept)) / diagonal;
    return deviation;
}

AnimationDeviation DeformationCheck::CompareAnimation(const std::string& animation) const
{
    AnimationDeviation overall;
    overall.name = animation;
    const std::vector<float> times = SampleTimes(animation);
    // The maximum, the percentile and the weight limit each keep their worst time, so the
    // percentile is not one over all times pooled. The mean weighs each time alike: 0.01 and 0.03
    // give 0.02. An unknown animation has no times, so the division is never reached.
    for (float time : times)
    {
        const AnimationDeviation at = CompareAt(animation, time);
        overall.maxDeviation = std::max(overall.maxDeviation, at.maxDeviation);
        overall.p99Deviation = std::max(overall.p99Deviation, at.p99Deviation);
        overall.meanDeviation += at.meanDeviation / times.size();
        overall.weightLimitDeviation = std::max(overall.weightLimitDeviation, at.weightLimitDeviation);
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
