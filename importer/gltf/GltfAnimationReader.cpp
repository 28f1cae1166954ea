/*
 * Builds channels that can be sampled from a glTF document's animations. For each channel, Read
 * follows the indices to its sampler and target node, has GltfAccessors expand the key times and
 * values to doubles, and moves both into a GltfSampler. Unusable channels are skipped one at a
 * time, while their animation is kept even if it ends up empty, so that positions in the result
 * match the document's.
 */
#include "importer/gltf/GltfAnimationReader.h"

#include "importer/gltf/GltfAccessors.h"

#include <QJsonArray>

#include <algorithm>
#include <iterator>

namespace
{
GltfSampler::Interpolation InterpolationOf(const QString& name)
{
    if (name == QLatin1String("STEP"))
        return GltfSampler::Interpolation::Step;
    if (name == QLatin1String("CUBICSPLINE"))
        return GltfSampler::Interpolation::CubicSpline;
    // This is also glTF's default, so a sampler that names no interpolation ends here.
    return GltfSampler::Interpolation::Linear;
}
} // namespace

std::vector<GltfAnimationReader::Animation> GltfAnimationReader::Read(const QJsonObject& document,
                                                                      const GltfAccessors& accessors)
{
    const struct
    {
        const char* name;
        Path path;
    } paths[] = {{"translation", Path::Translation}, {"rotation", Path::Rotation}, {"scale", Path::Scale},
                 {"weights", Path::Weights}};
    const int nodeCount = document.value("nodes").toArray().size();
    std::vector<Animation> animations;
    for (const QJsonValue& value : document.value("animations").toArray())
    {
        const QJsonObject object = value.toObject();
        Animation animation;
        animation.name = object.value("name").toString().toStdString();
        const QJsonArray samplers = object.value("samplers").toArray();
        for (const QJsonValue& channelValue : object.value("channels").toArray())
        {
            const QJsonObject channel = channelValue.toObject();
            const QJsonObject target = channel.value("target").toObject();
            // An index outside the array yields an empty object, whose input and output then come
            // back as -1, so the test below catches a bad sampler too.
            const QJsonObject sampler = samplers.at(channel.value("sampler").toInt(-1)).toObject();
            const int node = target.value("node").toInt(-1);
            const int input = accessors.IndexOf(sampler, "input");
            const int output = accessors.IndexOf(sampler, "output");
            const auto path = std::find_if(std::begin(paths), std::end(paths), [&](const auto& candidate) {
                return target.value("path").toString() == QLatin1String(candidate.name);
            });
            // input is tested before Count uses it as an index, and an empty input is turned away
            // because the number of keys is a divisor below.
            if (node < 0 || node >= nodeCount || input < 0 || output < 0 || path == std::end(paths) ||
                accessors.Count(input) == 0)
                continue;
            const GltfSampler::Interpolation interpolation = InterpolationOf(sampler.value("interpolation").toString());
            std::vector<double> times = accessors.Elements(input);
            std::vector<double> values = accessors.Elements(output);
            // A CUBICSPLINE key stores three elements: its in-tangent, its value and its
            // out-tangent.
            const size_t perKey = interpolation == GltfSampler::Interpolation::CubicSpline ? 3 : 1;
            // A weights channel holds one number per morph target in each element.
            const int components = path->path == Path::Weights
                                       ? static_cast<int>(values.size() / (times.size() * perKey))
                                       : accessors.Components(output);
            // components is 0 when there are fewer weights than the keys need. Surplus values are
            // accepted; too few drop the channel.
            if (components == 0 || values.size() < times.size() * perKey * components)
                continue;
            animation.channels.push_back({node, path->path,
                                          GltfSampler(std::move(times), std::move(values), components, interpolation,
                                                      path->path == Path::Rotation)});
        }
        animations.push_back(std::move(animation));
    }
    return animations;
}
