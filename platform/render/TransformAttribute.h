#pragma once

// The attribute class of transforms, Attribute<Transform> (type "transform"): the text form
// is nine comma-separated numbers (position, rotation, scale), the bit-stream form nine
// 32-bit floats in the same order, the QVariant form a Transform. Interpolation is linear.
#include "framework/scene/Attribute.h"
#include "framework/scene/Transform.h"

template <> std::string Attribute<Transform>::ToString() const;
template <> void Attribute<Transform>::FromString(const std::string& str, AttributeChange::Type change);
template <> QString Attribute<Transform>::TypeName() const;
template <> u32 Attribute<Transform>::TypeId() const;
template <> void Attribute<Transform>::ToBinary(kNet::DataSerializer& dest) const;
template <> void Attribute<Transform>::FromBinary(kNet::DataDeserializer& source, AttributeChange::Type change);
template <> QVariant Attribute<Transform>::ToQVariant() const;
template <> void Attribute<Transform>::FromQVariant(const QVariant& variant, AttributeChange::Type change);
template <> void Attribute<Transform>::FromScriptValue(const QScriptValue& scriptValue, AttributeChange::Type change);
template <> void Attribute<Transform>::Interpolate(IAttribute* start, IAttribute* end, float t, AttributeChange::Type change);
