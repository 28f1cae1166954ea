/*
 * Measures how far two triangle surfaces lie apart by sampling points on each and asking the
 * other's grid for the nearest distance. The constructor builds the grid and then the samples,
 * first those spread by area and then picked corners. Between only reads the finished surfaces, so
 * one can be compared with several others without sampling it again.
 */
#include "importer/lod/SampledSurface.h"

#include <algorithm>
#include <cmath>

namespace
{
// Samples per triangle on a small surface, and the fewest samples on any.
const unsigned samplesPerTriangle = 3;
const unsigned fewestSamples = 64;

float Area(const LodTriangle& t)
{
    const float u[3] = {t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
    const float v[3] = {t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5f * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

void AddDistances(const std::vector<LodPoint>& points, const TriangleGrid& to, std::vector<float>& distances)
{
    for (const auto& point : points)
        distances.push_back(to.Distance(point));
}
} // namespace

// The grid is built from the member, not the moved-from parameter, so triangles has to stay
// declared before grid in the class.
SampledSurface::SampledSurface(std::vector<LodTriangle> triangles_, const std::vector<LodPoint>& corners,
                               unsigned mostSamples)
    : triangles(std::move(triangles_)), grid(std::make_unique<TriangleGrid>(triangles))
{
    // With mostSamples 300, 1000 corners give a stride of 1000 / 300 + 1 = 4 and so 250 picked
    // corners.
    SpreadSamples(mostSamples);
    // As many corners again at most, evenly picked.
    const size_t stride = corners.size() / std::max(1u, mostSamples) + 1;
    for (size_t c = 0; c < corners.size(); c += stride)
        samples.push_back(corners[c]);
}

void SampledSurface::SpreadSamples(unsigned mostSamples)
{
    if (triangles.empty())
        return;
    std::vector<double> reach(triangles.size()); // the areas summed up to each triangle's end
    double total = 0;
    for (size_t t = 0; t < triangles.size(); ++t)
        reach[t] = total += Area(triangles[t]);
    // With a large enough mostSamples, 10 triangles ask for 30 samples and get 64, while 100
    // triangles get 300.
    const size_t count = std::clamp<size_t>(samplesPerTriangle * triangles.size(), fewestSamples, mostSamples);
    samples.reserve(2 * count);
    // Evenly over the summed area, placed within each triangle by the R2 sequence (a
    // two-dimensional golden-ratio sequence), so that the samples are the same on every run.
    const double step1 = 0.7548776662466927, step2 = 0.5698402909980532;
    for (size_t k = 0; k < count; ++k)
    {
        // Areas 1, 0 and 3 give reach 1, 1, 4. Of 64 samples the first 16 fall below 1 and the
        // other 48 go to the third triangle. upper_bound passes over the zero-area one, because
        // its reach is not above that of the triangle before it. When the whole surface has no
        // area, the samples go round the triangles in turn.
        const double at = total > 0 ? (k + 0.5) / count * total : 0;
        const size_t t = total > 0 ? std::min<size_t>(std::upper_bound(reach.begin(), reach.end(), at) - reach.begin(),
                                                      triangles.size() - 1)
                                   : k % triangles.size();
        double u = std::fmod(0.5 + step1 * (k + 1), 1.0), v = std::fmod(0.5 + step2 * (k + 1), 1.0);
        // Points in the far half of the unit square are turned back into the triangle's half,
        // which keeps the density even: (0.52, 0.78) becomes (0.48, 0.22).
        if (u + v > 1)
        {
            u = 1 - u;
            v = 1 - v;
        }
        const LodTriangle& tri = triangles[t];
        LodPoint point;
        for (int axis = 0; axis < 3; ++axis)
            point[axis] = float(tri[0][axis] + u * (tri[1][axis] - tri[0][axis]) + v * (tri[2][axis] - tri[0][axis]));
        samples.push_back(point);
    }
}

SurfaceDeviation SampledSurface::Between(const SampledSurface& a, const SampledSurface& b)
{
    std::vector<float> distances;
    distances.reserve(a.samples.size() + b.samples.size());
    // Both directions are needed: a part that only one surface has shows up only in the distances
    // from that surface's own samples.
    AddDistances(a.samples, *b.grid, distances);
    AddDistances(b.samples, *a.grid, distances);
    SurfaceDeviation deviation;
    if (distances.empty())
        return deviation;
    // For 128 distances this is index 125. nth_element leaves nothing smaller behind that place,
    // so the largest need only be sought from there on.
    auto p99 = distances.begin() + size_t(std::floor(0.99 * (distances.size() - 1)));
    std::nth_element(distances.begin(), p99, distances.end());
    deviation.p99 = *p99;
    deviation.largest = *std::max_element(p99, distances.end());
    return deviation;
}
