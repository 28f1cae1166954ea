#pragma once

#include <cstddef>
#include <vector>

// One sampler of a glTF animation: its key times and values, sampled by glTF's rules. Before
// the first key the first value holds and after the last key the last; STEP holds each key's
// value until the next key; LINEAR interpolates, rotations by slerp along the shorter arc;
// CUBICSPLINE is the cubic Hermite spline through the keys' values with their tangents scaled
// by the key interval. Rotations (x, y, z, w) come normalised.
class GltfSampler
{
public:
    enum class Interpolation
    {
        Linear,
        Step,
        CubicSpline
    };

    // times ascending; values as the output accessor holds them, components per element (for
    // CUBICSPLINE three elements a key: in-tangent, value, out-tangent). values must hold
    // every key's elements.
    GltfSampler(std::vector<double> times, std::vector<double> values, int components, Interpolation interpolation,
                bool rotation);

    const std::vector<double>& Times() const { return times; }
    int Components() const { return components; }
    Interpolation Kind() const { return interpolation; }
    // The value at seconds (components numbers).
    std::vector<double> At(double seconds) const;

    // Spherical linear interpolation of unit quaternions a and b (x, y, z, w) by factor, along
    // the shorter arc.
    static std::vector<double> Slerp(const double* a, const double* b, double factor);

private:
    // The element of key k: for CUBICSPLINE part 0 is the in-tangent, 1 the value, 2 the
    // out-tangent; other interpolations have the value alone.
    const double* Element(std::size_t k, int part) const;
    std::vector<double> Hermite(std::size_t k, double factor) const;
    // Normalised when the sampler is a rotation's.
    std::vector<double> Finished(std::vector<double> value) const;

    std::vector<double> times;
    std::vector<double> values;
    int components;
    Interpolation interpolation;
    bool rotation;
};
