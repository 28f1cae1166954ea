/*
 * Evaluates one animation track at any time in seconds. At searches for the last key not later
 * than the time, then either returns that key's value or blends it with the next key's through
 * Hermite, Slerp or a plain linear mix. The key reads go through Element, which checks no bounds,
 * so the arrays must match the interpolation and component count from the start. Four-component
 * rotations leave At at unit length, by Finished or by Slerp itself.
 */
#include "importer/gltf/GltfSampler.h"

#include <algorithm>
#include <cmath>
#include <utility>

GltfSampler::GltfSampler(std::vector<double> times_, std::vector<double> values_, int components_,
                         Interpolation interpolation_, bool rotation_) :
    times(std::move(times_)),
    values(std::move(values_)),
    components(components_),
    interpolation(interpolation_),
    rotation(rotation_)
{
}

const double* GltfSampler::Element(size_t k, int part) const
{
    // A cubic spline has three elements a key: with 4 components, the value (part 1) of key 2 is
    // element 7 and starts at number 28. The other kinds ignore part.
    const size_t element = interpolation == Interpolation::CubicSpline ? 3 * k + part : k;
    return values.data() + element * components;
}

std::vector<double> GltfSampler::At(double seconds) const
{
    if (times.empty())
        return std::vector<double>(components, 0.0);
    // The first key strictly later than seconds, so a time equal to a key's belongs to that key:
    // with keys at 0, 1 and 2 and seconds 1, after points at 2 and k becomes 1.
    const auto after = std::upper_bound(times.begin(), times.end(), seconds);
    if (after == times.begin())
        return Finished(std::vector<double>(Element(0, 1), Element(0, 1) + components));
    const size_t k = static_cast<size_t>(after - times.begin() - 1);
    const double* value = Element(k, 1);
    // The last test keeps a zero interval out of the division below; in its negated form it also
    // catches NaN key times.
    if (after == times.end() || interpolation == Interpolation::Step || !(times[k + 1] > times[k]))
        return Finished(std::vector<double>(value, value + components));
    const double factor = (seconds - times[k]) / (times[k + 1] - times[k]);
    if (interpolation == Interpolation::CubicSpline)
        return Finished(Hermite(k, factor));
    if (rotation && components == 4)
        return Slerp(value, Element(k + 1, 1), factor);
    std::vector<double> result(components);
    const double* next = Element(k + 1, 1);
    for (int c = 0; c < components; ++c)
        result[c] = value[c] + (next[c] - value[c]) * factor;
    return result;
}

std::vector<double> GltfSampler::Hermite(size_t k, double t) const
{
    // Tangents are per second while t runs from 0 to 1, so the interval scales them. At t = 0.5
    // both values weigh 0.5, the out-tangent 0.125 and the in-tangent -0.125 of the interval.
    const double interval = times[k + 1] - times[k];
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double* from = Element(k, 1);
    const double* outTangent = Element(k, 2);
    const double* to = Element(k + 1, 1);
    const double* inTangent = Element(k + 1, 0);
    std::vector<double> result(components);
    for (int c = 0; c < components; ++c)
        result[c] = (2 * t3 - 3 * t2 + 1) * from[c] + interval * (t3 - 2 * t2 + t) * outTangent[c] +
                    (-2 * t3 + 3 * t2) * to[c] + interval * (t3 - t2) * inTangent[c];
    return result;
}

std::vector<double> GltfSampler::Finished(std::vector<double> value) const
{
    if (!rotation || value.size() != 4)
        return value;
    const double length = std::sqrt(value[0] * value[0] + value[1] * value[1] + value[2] * value[2] + value[3] * value[3]);
    if (length > 0.0)
        for (double& component : value)
            component /= length;
    return value;
}

std::vector<double> GltfSampler::Slerp(const double* a, const double* b, double factor)
{
    double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // A quaternion and its negative are the same rotation, so a dot of -0.5 is handled as 0.5 with
    // b negated, which gives the shorter arc.
    const double sign = dot < 0.0 ? -1.0 : 1.0;
    dot *= sign;
    double fromWeight = 1.0 - factor;
    double toWeight = factor;
    // Nearly the same rotation: the arc is a line, and the sine below would vanish.
    if (dot < 1.0 - 1e-9)
    {
        const double angle = std::acos(std::min(dot, 1.0));
        fromWeight = std::sin(fromWeight * angle) / std::sin(angle);
        toWeight = std::sin(toWeight * angle) / std::sin(angle);
    }
    std::vector<double> result(4);
    for (int c = 0; c < 4; ++c)
        result[c] = fromWeight * a[c] + sign * toWeight * b[c];
    // The straight-line weights give a result slightly shorter than unit length, so the length is
    // restored here; a zero result stays as it is.
    const double length =
        std::sqrt(result[0] * result[0] + result[1] * result[1] + result[2] * result[2] + result[3] * result[3]);
    for (double& component : result)
        component = length > 0.0 ? component / length : component;
    return result;
}
