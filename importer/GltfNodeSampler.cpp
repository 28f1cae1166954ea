/*
 * Composes a node's local matrix at a given time from translation, rotation and scale, each taken
 * from its sampler where one is set and from the node's rest value otherwise. Animate has to run
 * for every channel before KeySeconds and At are asked, since both read the samplers as they then
 * stand. KeySeconds proposes the times worth keying, and At gives the matrix for each.
 */
#include "importer/GltfNodeSampler.h"

#include "importer/ChannelSampler.h"

#include <QJsonArray>

#include <assimp/matrix4x4.inl>
#include <assimp/quaternion.inl>

#include <algorithm>

namespace
{
constexpr int componentsOf[] = {3, 4, 3};
constexpr const char* restKeys[] = {"translation", "rotation", "scale"};
} // namespace

GltfNodeSampler::GltfNodeSampler(const QJsonObject& node)
{
    // A node given by a matrix has none of these, as glTF forbids animating such a node.
    for (int part = 0; part < Parts; ++part)
    {
        // A missing or wrongly sized array leaves the default: no translation, no rotation, or a
        // scale of 1.
        const QJsonArray values = node.value(QLatin1String(restKeys[part])).toArray();
        if (values.size() == componentsOf[part])
            for (int c = 0; c < componentsOf[part]; ++c)
                rest[part][c] = values.at(c).toDouble();
    }
}

void GltfNodeSampler::Animate(GltfAnimationReader::Path path, const GltfSampler& sampler)
{
    using Path = GltfAnimationReader::Path;
    // Weights fall through to Scale here; the test below turns them away.
    const int part = path == Path::Translation ? Translation : path == Path::Rotation ? Rotation : Scale;
    if (path != Path::Weights && sampler.Components() >= componentsOf[part])
        samplers[part] = sampler;
}

std::vector<double> GltfNodeSampler::KeySeconds() const
{
    std::vector<double> seconds;
    for (const std::optional<GltfSampler>& sampler : samplers)
    {
        if (!sampler)
            continue;
        const std::vector<double>& times = sampler->Times();
        // No more keys than a track can take (they would only be strided away, after taking memory).
        const size_t pieces = std::clamp<size_t>(ChannelSampler::MaxKeys / times.size(), 1, CurvePieces);
        for (size_t k = 0; k < times.size(); ++k)
        {
            seconds.push_back(times[k]);
            if (k == 0)
                continue;
            // A step from 1.0 to 1.5 is also keyed at 1.4998; the maximum keeps that key from
            // preceding the previous one when they lie closer than StepLead. A cubic interval
            // gains only inner points, as its ends are keys already: 0 to 1.6 in 16 pieces adds
            // 0.1 to 1.5.
            if (sampler->Kind() == GltfSampler::Interpolation::Step)
                seconds.push_back(std::max(times[k - 1], times[k] - StepLead));
            else if (sampler->Kind() == GltfSampler::Interpolation::CubicSpline)
                for (size_t p = 1; p < pieces; ++p)
                    seconds.push_back(times[k - 1] + (times[k] - times[k - 1]) * p / pieces);
        }
    }
    // The parts' samplers may share times, and each time is wanted once, in ascending order.
    std::sort(seconds.begin(), seconds.end());
    seconds.erase(std::unique(seconds.begin(), seconds.end()), seconds.end());
    return seconds;
}

aiMatrix4x4 GltfNodeSampler::At(double time, double) const
{
    double parts[Parts][4];
    for (int part = 0; part < Parts; ++part)
    {
        const std::vector<double> value = samplers[part] ? samplers[part]->At(time) : std::vector<double>();
        const double* from = value.empty() ? rest[part] : value.data();
        std::copy(from, from + componentsOf[part], parts[part]);
    }
    const double* t = parts[Translation];
    const double* q = parts[Rotation];
    const double* s = parts[Scale];
    // glTF stores a quaternion as x, y, z, w, while aiQuaternion takes w first.
    const aiMatrix3x3 r = aiQuaternion(ai_real(q[3]), ai_real(q[0]), ai_real(q[1]), ai_real(q[2])).GetMatrix();
    // Scale first, then rotate, then translate: the rotation's columns scaled.
    const auto x = ai_real(s[0]);
    const auto y = ai_real(s[1]);
    const auto z = ai_real(s[2]);
    return aiMatrix4x4(r.a1 * x, r.a2 * y, r.a3 * z, ai_real(t[0]), r.b1 * x, r.b2 * y, r.b3 * z, ai_real(t[1]),
                       r.c1 * x, r.c2 * y, r.c3 * z, ai_real(t[2]), 0, 0, 0, 1);
}
