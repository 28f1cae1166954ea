#pragma once

#include <string>

// How far a converted animation's skinned vertices lie from the source's, relative to the
// diagonal of the model's bounding box at rest, over the times compared.
struct AnimationDeviation
{
    std::string name;            // the converted animation; empty for the binding pose
    // The conversion's own deviation: Ogre's skinning of the converted vertices against the
    // source skinned with the (at most four) weights the conversion kept per vertex.
    double maxDeviation = 0.0;   // the largest distance of a vertex
    double p99Deviation = 0.0;   // the largest over the times of the 99th percentile over vertices
    double meanDeviation = 0.0;  // the mean over vertices and times
    // What the four-weight limit costs: the largest distance between the source skinned with
    // all its weights and with the kept ones.
    double weightLimitDeviation = 0.0;
};
