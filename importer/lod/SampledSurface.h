#pragma once

#include "importer/lod/TriangleGrid.h"

#include <memory>
#include <vector>

// Largest and 99th-percentile distance between two surfaces, absolute.
struct SurfaceDeviation
{
    float largest = 0;
    float p99 = 0;
};

// A triangle surface with points spread over it by area and a grid for distances to it.
class SampledSurface
{
public:
    // At most mostSamples points spread by area (at least a few for a small surface), and as
    // many of the corners at most, where two surfaces of straight triangles are farthest apart.
    SampledSurface(std::vector<LodTriangle> triangles, const std::vector<LodPoint>& corners, unsigned mostSamples);
    SampledSurface(const SampledSurface&) = delete; // its grid refers to its own triangles
    SampledSurface& operator=(const SampledSurface&) = delete;

    // The distances from each surface's samples to the other surface, both ways together.
    static SurfaceDeviation Between(const SampledSurface& a, const SampledSurface& b);

private:
    void SpreadSamples(unsigned mostSamples);

    std::vector<LodTriangle> triangles;
    std::unique_ptr<TriangleGrid> grid; // over triangles, which it refers to
    std::vector<LodPoint> samples;
};
