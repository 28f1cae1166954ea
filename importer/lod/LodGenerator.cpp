#include "importer/lod/LodGenerator.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/lod/PositionWeld.h"
#include "importer/lod/SampledSurface.h"
#include "importer/lod/SubMeshSimplifier.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

namespace
{
// The reference view: 1080 pixels over a 60 degree vertical field of view.
const float viewHeightPixels = 1080;
const float verticalFieldOfView = float(M_PI / 3);

// A level must come within this share of its target, and save at least this share of the
// triangles of the level before it.
const double targetSlack = 0.1;
const double leastSaving = 0.1;

// Edges weighed for how far a pose bends a submesh, about at most.
const size_t mostBendSamples = 8192;

size_t Triangles(const std::vector<std::vector<std::uint32_t>>& indices)
{
    size_t triangles = 0;
    for (const auto& list : indices)
        triangles += list.size() / 3;
    return triangles;
}

template <typename Numbers>
bool AllFinite(const Numbers& numbers)
{
    return std::all_of(numbers.begin(), numbers.end(), [](float x) { return std::isfinite(x); });
}

QString InputError(const LodInput& input)
{
    for (size_t p = 0; p < input.poses.size(); ++p)
        for (const LodMatrix& matrix : input.poses[p])
            if (!AllFinite(matrix))
                return QStringLiteral("pose %1 has a matrix of a number that is not finite").arg(p);
    for (size_t s = 0; s < input.subMeshes.size(); ++s)
    {
        const LodSubMesh& subMesh = input.subMeshes[s];
        const size_t vertices = subMesh.positions.size();
        const QString name = QStringLiteral("submesh %1").arg(s);
        for (size_t v = 0; v < vertices; ++v)
            if (!AllFinite(subMesh.positions[v]))
                return name + QStringLiteral(" has a position that is not finite (vertex %1)").arg(v);
        if (subMesh.indices.size() % 3 != 0)
            return name + QStringLiteral(" has %1 indices, not three a triangle").arg(subMesh.indices.size());
        for (std::uint32_t index : subMesh.indices)
            if (index >= vertices)
                return name + QStringLiteral(" uses vertex %1 of %2").arg(index).arg(vertices);
        for (size_t size : {subMesh.normals.size(), subMesh.uvs.size(), subMesh.boneWeights.size()})
            if (size != 0 && size != vertices)
                return name + QStringLiteral(" has %1 vertices but %2 values of one of their attributes")
                                  .arg(vertices)
                                  .arg(size);
        for (const auto& weights : subMesh.boneWeights)
            for (size_t k = 0; k < weights.bones.size(); ++k)
                for (const auto& pose : input.poses)
                    if (weights.weights[k] != 0 && weights.bones[k] >= pose.size())
                        return name + QStringLiteral(" is weighted to bone %1, which a pose of %2 bones lacks")
                                          .arg(weights.bones[k])
                                          .arg(pose.size());
    }
    return QString();
}

LodPoint Transformed(const LodMatrix& m, const LodPoint& p)
{
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
            m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}

// Vertex v's skinning matrix at pose: its bones' matrices blended by its weights, normalised;
// the identity for an unweighted vertex.
LodMatrix Blended(const LodSubMesh& subMesh, size_t v, const std::vector<LodMatrix>& pose)
{
    LodMatrix sum{};
    float total = 0;
    const LodBoneWeights& weights = subMesh.boneWeights[v];
    for (size_t k = 0; k < weights.weights.size(); ++k)
        if (weights.weights[k] > 0)
        {
            const LodMatrix& bone = pose[weights.bones[k]];
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] += weights.weights[k] * bone[i];
            total += weights.weights[k];
        }
    if (!(total > 0))
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    for (float& x : sum)
        x /= total;
    return sum;
}

// Vertex v of subMesh skinned with pose's matrices (linear blend); an unweighted vertex stays.
LodPoint Posed(const LodSubMesh& subMesh, size_t v, const std::vector<LodMatrix>* pose)
{
    if (!pose || subMesh.boneWeights.empty())
        return subMesh.positions[v];
    return Transformed(Blended(subMesh, v, *pose), subMesh.positions[v]);
}

// A level's surface over posed positions (per submesh, per vertex): its triangles and the
// vertices they use, once each.
std::unique_ptr<SampledSurface> PosedSurface(const std::vector<std::vector<std::uint32_t>>& indices,
                                             const std::vector<std::vector<LodPoint>>& posed, unsigned mostSamples)
{
    std::vector<LodTriangle> triangles;
    triangles.reserve(Triangles(indices));
    std::vector<LodPoint> corners;
    for (size_t s = 0; s < indices.size(); ++s)
    {
        std::vector<bool> used(posed[s].size(), false);
        for (size_t i = 0; i + 2 < indices[s].size(); i += 3)
            triangles.push_back({posed[s][indices[s][i]], posed[s][indices[s][i + 1]], posed[s][indices[s][i + 2]]});
        for (std::uint32_t index : indices[s])
            if (!used[index])
            {
                used[index] = true;
                corners.push_back(posed[s][index]);
            }
    }
    return std::make_unique<SampledSurface>(std::move(triangles), corners, mostSamples);
}

// A submesh's share of a level's triangles: at least one of a submesh that has any.
size_t SubMeshTarget(const LodSubMesh& subMesh, double ratio)
{
    const size_t own = subMesh.indices.size() / 3;
    return own == 0 ? 0 : std::max<size_t>(1, size_t(std::lround(ratio * own)));
}

// Runs make on a thread of its own, or where the result is asked for when no thread can be had.
template <typename Make>
auto InParallel(Make make)
{
    try
    {
        return std::async(std::launch::async, make);
    }
    catch (const std::system_error&)
    {
        return std::async(std::launch::deferred, make);
    }
}

float BindDiagonal(const LodInput& input)
{
    LodPoint low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
    for (const auto& subMesh : input.subMeshes)
        for (const auto& p : subMesh.positions)
            for (int axis = 0; axis < 3; ++axis)
            {
                low[axis] = std::min(low[axis], p[axis]);
                high[axis] = std::max(high[axis], p[axis]);
            }
    float sum = 0;
    for (int axis = 0; axis < 3; ++axis)
        sum += (high[axis] - low[axis]) * (high[axis] - low[axis]);
    return std::sqrt(sum);
}

// Each level's deviation from the full level at one pose (null: the bind pose).
std::vector<SurfaceDeviation> PoseDeviations(const LodInput& input, const std::vector<LodMatrix>* pose,
                                             const LodResult& result, unsigned mostSamples)
{
    std::vector<std::vector<LodPoint>> posed(input.subMeshes.size());
    for (size_t s = 0; s < input.subMeshes.size(); ++s)
    {
        posed[s].reserve(input.subMeshes[s].positions.size());
        for (size_t v = 0; v < input.subMeshes[s].positions.size(); ++v)
            posed[s].push_back(Posed(input.subMeshes[s], v, pose));
    }
    std::vector<SurfaceDeviation> deviations(result.levels.size());
    const auto full = PosedSurface(result.levels[0].indices, posed, mostSamples);
    for (size_t l = 1; l < result.levels.size(); ++l)
        deviations[l] = SampledSurface::Between(*full, *PosedSurface(result.levels[l].indices, posed, mostSamples));
    return deviations;
}
// How far pose bends subMesh from its bind pose: over (at most about mostBendSamples of) its
// edges, how far the skinning matrices of the two ends carry one end apart, summed. A motion
// that carries both ends alike, rigid or not, adds nothing.
double Bending(const LodSubMesh& subMesh, const std::vector<LodMatrix>& pose)
{
    const size_t triangles = subMesh.indices.size() / 3;
    const size_t stride = triangles / mostBendSamples + 1;
    double bending = 0;
    for (size_t t = 0; t < triangles; t += stride)
    {
        const std::uint32_t a = subMesh.indices[3 * t], b = subMesh.indices[3 * t + 1];
        const LodPoint apart = Transformed(Blended(subMesh, a, pose), subMesh.positions[b]),
                       with = Transformed(Blended(subMesh, b, pose), subMesh.positions[b]);
        bending += std::sqrt((apart[0] - with[0]) * (apart[0] - with[0]) + (apart[1] - with[1]) * (apart[1] - with[1]) +
                             (apart[2] - with[2]) * (apart[2] - with[2]));
    }
    return bending;
}

// The submeshes' welded positions and their simplifiers.
struct Simplification
{
    std::vector<std::unique_ptr<PositionWeld>> welds;
    std::vector<std::unique_ptr<SubMeshSimplifier>> simplifiers;

    explicit Simplification(const LodInput& input)
    {
        for (const auto& subMesh : input.subMeshes)
        {
            welds.push_back(std::make_unique<PositionWeld>(subMesh.positions));
            simplifiers.push_back(std::make_unique<SubMeshSimplifier>(subMesh, *welds.back()));
        }
    }

    size_t BoundaryEdges(const LodLevel& level) const
    {
        size_t edges = 0;
        for (size_t s = 0; s < welds.size(); ++s)
            edges += welds[s]->BoundaryEdges(level.indices[s]);
        return edges;
    }

    // A level for each ratio, with its triangles and boundary edges, all at once: meshoptimizer
    // 0.18 leaves triangles of no area along straight creases, over which a further
    // simplification may turn a triangle inside out, so a level is never made from another.
    //
    // A skinned submesh is simplified over its shape at the pose where it bends most: the
    // simplifier weighs positions alone, and at the bind pose a blend between bones often lies
    // straight, where it would span the blend with long triangles that bend as chords.
    std::vector<std::future<LodLevel>> Levels(const LodInput& input, const LodSettings& settings) const
    {
        auto shapes = std::make_shared<std::vector<std::vector<LodPoint>>>(input.subMeshes.size());
        for (size_t s = 0; s < input.subMeshes.size(); ++s)
            (*shapes)[s] = MostBentShape(input, s);
        std::vector<std::future<LodLevel>> made;
        for (double ratio : settings.ratios)
            made.push_back(InParallel([this, &input, &settings, shapes, ratio] {
                LodLevel level;
                for (size_t s = 0; s < input.subMeshes.size(); ++s)
                {
                    const auto& shape = (*shapes)[s];
                    level.indices.push_back(simplifiers[s]->Simplify(input.subMeshes[s].indices,
                                                                     SubMeshTarget(input.subMeshes[s], ratio),
                                                                     settings.simplifierError,
                                                                     shape.empty() ? nullptr : &shape));
                }
                level.triangles = Triangles(level.indices);
                level.boundaryEdges = BoundaryEdges(level);
                return level;
            }));
        return made;
    }

    // Submesh s's vertices at the pose where it bends most (Bending); none for a submesh not
    // skinned or a mesh without poses.
    static std::vector<LodPoint> MostBentShape(const LodInput& input, size_t s)
    {
        const LodSubMesh& subMesh = input.subMeshes[s];
        if (subMesh.boneWeights.empty() || input.poses.empty())
            return {};
        const std::vector<LodMatrix>* most = nullptr;
        double mostBending = -1;
        for (const auto& pose : input.poses)
        {
            const double bending = Bending(subMesh, pose);
            if (bending > mostBending)
            {
                mostBending = bending;
                most = &pose;
            }
        }
        std::vector<LodPoint> shape;
        shape.reserve(subMesh.positions.size());
        for (size_t v = 0; v < subMesh.positions.size(); ++v)
            shape.push_back(Posed(subMesh, v, most));
        return shape;
    }
};

} // namespace

// Each level's largest and 99th-percentile error against the full level, the largest of each
// over the bind pose and every pose, relative to the bind pose's diagonal. Poses are measured
// on a few threads at once, each pose by one thread, which holds its posed surfaces meanwhile.
void LodGenerator::MeasureLevels(const LodInput& input, const LodSettings& settings, LodResult& result)
{
    if (result.levels.empty())
        return;
    const size_t poses = input.poses.size() + 1;
    // By pose, each level's absolute deviation (the full level's stays 0).
    std::vector<std::vector<SurfaceDeviation>> deviations(poses, std::vector<SurfaceDeviation>(result.levels.size()));
    std::atomic<size_t> next{0};
    const auto measure = [&] {
        for (size_t p; (p = next++) < poses;)
            deviations[p] = PoseDeviations(input, p == 0 ? nullptr : &input.poses[p - 1], result, settings.mostSamples);
    };
    // As many rounds of poses as the most threads take, on the fewest threads that take as few.
    const size_t most = std::min<size_t>({poses, std::max(1u, std::thread::hardware_concurrency()),
                                           std::max(1u, settings.measuringThreads)});
    const size_t rounds = (poses + most - 1) / most;
    const size_t threads = (poses + rounds - 1) / rounds;
    std::vector<std::future<void>> running;
    for (size_t t = 1; t < threads; ++t)
        running.push_back(InParallel(measure));
    measure();
    for (auto& thread : running)
        thread.get();

    const float diagonal = BindDiagonal(input);
    const float scale = diagonal > 0 ? 1 / diagonal : 0;
    for (size_t l = 1; l < result.levels.size(); ++l)
    {
        LodLevel& level = result.levels[l];
        for (const auto& pose : deviations)
        {
            level.maxError = std::max(level.maxError, pose[l].largest * scale);
            level.p99Error = std::max(level.p99Error, pose[l].p99 * scale);
        }
        // A coarser level is never used nearer than a finer one.
        level.distance = std::max(result.levels[l - 1].distance, LodGenerator::SwitchDistance(level.maxError * diagonal));
    }
}

// Orders each level's triangles for the vertex cache, with the miss ratios before and after.
void LodGenerator::OrderForCache(const LodInput& input, const LodSettings& settings, LodResult& result)
{
    if (result.levels.empty())
        return;
    // Vertices transformed before and after, level by level, all levels at once.
    std::vector<std::future<std::pair<double, double>>> ordered;
    for (LodLevel& level : result.levels)
        ordered.push_back(InParallel([&input, &settings, &level] {
            std::pair<double, double> transformed{0, 0};
            for (size_t s = 0; s < input.subMeshes.size(); ++s)
            {
                auto& indices = level.indices[s];
                const size_t vertices = input.subMeshes[s].positions.size();
                if (indices.empty())
                    continue;
                const auto misses = [&](const std::vector<std::uint32_t>& order) {
                    return meshopt_analyzeVertexCache(order.data(), order.size(), vertices, settings.cacheSize, 0, 0)
                        .vertices_transformed;
                };
                std::vector<std::uint32_t> optimized(indices.size());
                meshopt_optimizeVertexCache(optimized.data(), indices.data(), indices.size(), vertices);
                const unsigned before = misses(indices), after = misses(optimized);
                // The optimizer's cache model is not the one measured: on a small mesh its order
                // can miss more than the one given, which then stays.
                if (after < before)
                    indices = std::move(optimized);
                transformed.first += before;
                transformed.second += std::min(before, after);
            }
            return transformed;
        }));
    double before = 0, after = 0, triangles = 0;
    for (size_t l = 0; l < result.levels.size(); ++l)
    {
        LodLevel& level = result.levels[l];
        const auto transformed = ordered[l].get();
        level.acmrBefore = float(transformed.first / level.triangles);
        level.acmrAfter = float(transformed.second / level.triangles);
        before += transformed.first;
        after += transformed.second;
        triangles += level.triangles;
    }
    result.acmrBefore = float(before / triangles);
    result.acmrAfter = float(after / triangles);
}

bool LodGenerator::Generate(const LodInput& input, const LodSettings& settings, LodResult& result)
{
    if (!MakeLevels(input, settings, result))
        return false;
    if (result.levels.empty())
        return true;
    MeasureLevels(input, settings, result);
    OrderForCache(input, settings, result);
    return true;
}

bool LodGenerator::MakeLevels(const LodInput& input, const LodSettings& settings, LodResult& result)
{
    result = LodResult();
    const QString ratiosError = LodSettings::RatiosError(settings.ratios);
    const QString inputError = ratiosError.isEmpty() ? InputError(input) : QString();
    if (!ratiosError.isEmpty() || !inputError.isEmpty())
    {
        LogError("Levels of detail: " + (ratiosError.isEmpty() ? inputError : ratiosError));
        return false;
    }
    LodLevel full;
    for (const auto& subMesh : input.subMeshes)
        full.indices.push_back(subMesh.indices);
    full.triangles = Triangles(full.indices);
    if (full.triangles == 0)
        return true;

    const Simplification simplification(input);
    std::vector<std::future<LodLevel>> made = simplification.Levels(input, settings);
    full.boundaryEdges = simplification.BoundaryEdges(full);
    result.levels.push_back(std::move(full));

    for (size_t r = 0; r < settings.ratios.size(); ++r)
    {
        const double ratio = settings.ratios[r];
        const LodLevel& before = result.levels.back();
        LodLevel level = made[r].get();
        size_t target = 0;
        for (const auto& subMesh : input.subMeshes)
            target += SubMeshTarget(subMesh, ratio);
        const QString reached = QStringLiteral("level of ratio %1 reached %2 triangles of the %3 asked")
                                    .arg(ratio)
                                    .arg(level.triangles)
                                    .arg(target);
        if (level.triangles > (1 + targetSlack) * target)
        {
            if (level.triangles > (1 - leastSaving) * before.triangles)
            {
                result.notes << reached +
                                    QStringLiteral(", under 10 % fewer than the %1 of the level before it; dropped")
                                        .arg(before.triangles);
                continue;
            }
            result.notes << reached + QStringLiteral("; kept at that");
        }
        result.levels.push_back(std::move(level));
    }
    return true;
}

float LodGenerator::SwitchDistance(float error)
{
    // A length e at distance d, seen face on, covers e * (H / 2) / (d * tan(fov / 2)) pixels of a
    // view H pixels high; it covers one pixel at d = e * (H / 2) / tan(fov / 2), about 935 e for
    // 1080 pixels and 60 degrees.
    return error * (viewHeightPixels / 2) / std::tan(verticalFieldOfView / 2);
}
