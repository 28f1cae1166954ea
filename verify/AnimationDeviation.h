#pragma once

#include <string>

// How far a converted animation's skinned vertices lie from the source's, relative to the
// diagonal of the model's bounding box at rest.
struct AnimationDeviation
{
    std::string name;          // the converted animation; empty for the binding pose
    double maxDeviation = 0.0; // largest distance of a vertex from its reference over the times compared
    double meanDeviation = 0.0; // mean of those distances over vertices and times
};
