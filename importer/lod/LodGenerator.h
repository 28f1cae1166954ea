#pragma once

#include "importer/lod/LodInput.h"
#include "importer/lod/LodResult.h"
#include "importer/lod/LodSettings.h"

// Makes levels of detail for a mesh: each submesh's triangles simplified over its own vertices
// to each ratio (the levels made at once, on threads of their own), the levels' error measured
// against the full mesh at the bind pose and at every given pose, a switch distance derived
// from it, and every level's triangles ordered for the vertex cache. A skinned submesh is
// simplified over its shape at the sampled pose where it bends most.
class LodGenerator
{
public:
    // False, with an error logged, when the settings or the input cannot be used; a mesh without
    // triangles gives no levels and no error.
    static bool Generate(const LodInput& input, const LodSettings& settings, LodResult& result);

    // Generate's steps, for measuring them apart and for measuring levels made elsewhere:
    // the levels' triangles, kept short or dropped with a note, and their boundary edges;
    // each level's errors against the first and its distance; the vertex-cache order.
    static bool MakeLevels(const LodInput& input, const LodSettings& settings, LodResult& result);
    static void MeasureLevels(const LodInput& input, const LodSettings& settings, LodResult& result);
    static void OrderForCache(const LodInput& input, const LodSettings& settings, LodResult& result);

    // The camera distance at which a length of error (in the mesh's units) covers one pixel of
    // the reference view.
    static float SwitchDistance(float error);
};
