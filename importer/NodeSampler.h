#pragma once

#include <assimp/matrix4x4.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// What the animation conversion samples a bone's local transform from: the key times its
// source has, and the transform at any time (seconds) of an animation lasting duration seconds.
class NodeSampler
{
public:
    virtual ~NodeSampler() = default;

    // The seconds the source has keys at, ascending, each once.
    virtual std::vector<double> KeySeconds() const = 0;
    virtual aiMatrix4x4 At(double time, double duration) const = 0;
};

// Samplers by the name of the bone they drive.
using NodeSamplers = std::map<std::string, std::shared_ptr<const NodeSampler>>;
