#pragma once

// The attribute class of text, Attribute<QString> (type "string"): the text form is the
// text itself, the bit-stream form a string, the QVariant form a QString.
#include "framework/scene/Attribute.h"

#include <QString>

template <> std::string Attribute<QString>::ToString() const;
template <> void Attribute<QString>::FromString(const std::string& str, AttributeChange::Type change);
template <> QString Attribute<QString>::TypeName() const;
template <> u32 Attribute<QString>::TypeId() const;
template <> void Attribute<QString>::ToBinary(kNet::DataSerializer& dest) const;
template <> void Attribute<QString>::FromBinary(kNet::DataDeserializer& source, AttributeChange::Type change);
template <> QVariant Attribute<QString>::ToQVariant() const;
template <> void Attribute<QString>::FromQVariant(const QVariant& variant, AttributeChange::Type change);
template <> void Attribute<QString>::FromScriptValue(const QScriptValue& scriptValue, AttributeChange::Type change);
template <> void Attribute<QString>::Interpolate(IAttribute* start, IAttribute* end, float t, AttributeChange::Type change);
