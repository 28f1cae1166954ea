#pragma once

#include <string>

// How far a converted pose (shape key) at full weight lies from its source's target, relative
// to the diagonal of the model's bounding box at rest: the largest distance of a vertex of its
// submesh, both at the binding pose.
struct PoseDeviation
{
    std::string name;
    double maxDeviation = 0.0;
};
