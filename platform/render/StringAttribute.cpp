/*
 * Specialises Attribute for QString, so that text, bit-stream, QVariant and script values convert
 * to and from the stored string. The readers all end in Set, which receives the caller's change
 * type. Text passes through std::string as UTF-8 in both directions, so characters outside ASCII
 * survive the round trip.
 */
#include "platform/render/StringAttribute.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "framework/knet/DataDeserializer.h"
#include "framework/knet/DataSerializer.h"
#include "framework/scene/AttributeTypeNames.h"

template <>
std::string Attribute<QString>::ToString() const
{
    return value.toStdString();
}

template <>
void Attribute<QString>::FromString(const std::string& str, AttributeChange::Type change)
{
    Set(QString::fromStdString(str), change);
}

template <>
QString Attribute<QString>::TypeName() const
{
    return AttributeTypeName(AttributeTypeId::String);
}

template <>
u32 Attribute<QString>::TypeId() const
{
    return static_cast<u32>(AttributeTypeId::String);
}

template <>
void Attribute<QString>::ToBinary(kNet::DataSerializer& dest) const
{
    dest.AddString(value.toStdString());
}

template <>
void Attribute<QString>::FromBinary(kNet::DataDeserializer& source, AttributeChange::Type change)
{
    // Goes through FromString, so the UTF-8 decoding is the same as for the text form.
    FromString(source.ReadString(), change);
}

template <>
QVariant Attribute<QString>::ToQVariant() const
{
    return QVariant(value);
}

template <>
void Attribute<QString>::FromQVariant(const QVariant& variant, AttributeChange::Type change)
{
    // A number 5 becomes "5"; a variant with no string conversion gives an empty string.
    Set(variant.toString(), change);
}

template <>
void Attribute<QString>::FromScriptValue(const QScriptValue& scriptValue, AttributeChange::Type change)
{
    Set(scriptValue.toString(), change);
}

template <>
void Attribute<QString>::Interpolate(IAttribute*, IAttribute*, float, AttributeChange::Type)
{
    // Only logs; the value stays as it was.
    LogError("Attribute<QString>::Interpolate invoked! String attributes cannot be animated!");
}
