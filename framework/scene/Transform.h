#pragma once

#include "framework/Float3.h"

#include <QMetaType>
#include <QString>

// Position, rotation (Euler angles, stored as given) and scale.
struct Transform
{
    float3 pos;
    float3 rot;
    float3 scale{1.0f, 1.0f, 1.0f};

    Transform() = default;
    Transform(const float3& position, const float3& rotation, const float3& scaling) :
        pos(position), rot(rotation), scale(scaling) {}

    bool operator==(const Transform& rhs) const { return pos == rhs.pos && rot == rhs.rot && scale == rhs.scale; }
    bool operator!=(const Transform& rhs) const { return !(*this == rhs); }
};
Q_DECLARE_METATYPE(Transform)

// The nine values as "%f,%f,%f,%f,%f,%f,%f,%f,%f" (position, rotation, scale) for diagnostics.
QString ToDiagnosticString(const Transform& transform);
