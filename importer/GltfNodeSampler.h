#pragma once

#include "importer/NodeSampler.h"
#include "importer/gltf/GltfAnimationReader.h"

#include <QJsonObject>

#include <cstddef>
#include <optional>

// A glTF node's local transform under one animation, sampled by glTF's rules (GltfSampler):
// the translation, rotation and scale its channels animate, the node's own for the others.
// Its key times are the samplers' own plus what a track that Ogre interpolates linearly
// needs to follow them: a STEP's value keyed again just before each step, and a CUBICSPLINE's
// key intervals cut into CurvePieces (the keys that add nothing are thinned away later).
class GltfNodeSampler : public NodeSampler
{
public:
    // How long before a STEP key the value it replaces is keyed again: just over the span
    // within which the conversion counts two keys as one.
    static constexpr double StepLead = 2e-4;
    // The pieces each key interval of a CUBICSPLINE is keyed in (fewer where its keys are so
    // many that a track could not hold them all).
    static constexpr size_t CurvePieces = 16;

    explicit GltfNodeSampler(const QJsonObject& node);

    // Lets sampler drive path (translation, rotation or scale; weights are no node's). A
    // sampler with fewer components than its path needs is left out.
    void Animate(GltfAnimationReader::Path path, const GltfSampler& sampler);

    std::vector<double> KeySeconds() const override;
    // Before the first key and after the last the samplers hold their ends; duration is not needed.
    aiMatrix4x4 At(double time, double duration) const override;

private:
    enum Part
    {
        Translation,
        Rotation,
        Scale,
        Parts
    };
    std::optional<GltfSampler> samplers[Parts];
    double rest[Parts][4] = {{0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 1.0}, {1.0, 1.0, 1.0, 0.0}};
};
