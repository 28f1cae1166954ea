#pragma once

// Three 32-bit floats x, y, z: positions, Euler rotations, scales, axes.
struct float3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    float3() = default;
    float3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    bool operator==(const float3& rhs) const { return x == rhs.x && y == rhs.y && z == rhs.z; }
    bool operator!=(const float3& rhs) const { return !(*this == rhs); }
};
