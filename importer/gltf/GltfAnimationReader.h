#pragma once

#include "importer/gltf/GltfSampler.h"

#include <QJsonObject>

#include <string>
#include <vector>

class GltfAccessors;

// The node channels of a glTF document's animations, each with its sampler over the key
// times and values its accessors hold. The conversion samples them as glTF defines, since
// Assimp 5.2.5 keeps only the key values (not STEP's holds, nor a CUBICSPLINE's curve), and
// the deformation check reads them for its reference.
class GltfAnimationReader
{
public:
    enum class Path
    {
        Translation,
        Rotation,
        Scale,
        Weights
    };
    struct Channel
    {
        int node; // index into the document's nodes
        Path path;
        GltfSampler sampler;
    };
    struct Animation
    {
        std::string name;
        std::vector<Channel> channels;
    };

    // The animations of a document the glTF guard has passed, in the document's order. A
    // channel without a node, a known path or keys is left out.
    static std::vector<Animation> Read(const QJsonObject& document, const GltfAccessors& accessors);
};
