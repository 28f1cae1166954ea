#pragma once

// The attribute class of asset reference lists, Attribute<AssetReferenceList> (type
// "assetreferencelist"): the text form is the references joined by ';', the bit-stream form an
// 8-bit count and one string per reference, the QVariant form an AssetReferenceList. Text and
// bit stream carry no types, so reading keeps the list's type; it cannot be animated.
#include "framework/scene/Attribute.h"

template <> std::string Attribute<AssetReferenceList>::ToString() const;
template <> void Attribute<AssetReferenceList>::FromString(const std::string& str, AttributeChange::Type change);
template <> QString Attribute<AssetReferenceList>::TypeName() const;
template <> u32 Attribute<AssetReferenceList>::TypeId() const;
template <> void Attribute<AssetReferenceList>::ToBinary(kNet::DataSerializer& dest) const;
template <> void Attribute<AssetReferenceList>::FromBinary(kNet::DataDeserializer& source, AttributeChange::Type change);
template <> QVariant Attribute<AssetReferenceList>::ToQVariant() const;
template <> void Attribute<AssetReferenceList>::FromQVariant(const QVariant& variant, AttributeChange::Type change);
template <> void Attribute<AssetReferenceList>::FromScriptValue(const QScriptValue& scriptValue, AttributeChange::Type change);
template <> void Attribute<AssetReferenceList>::Interpolate(IAttribute* start, IAttribute* end, float t, AttributeChange::Type change);
