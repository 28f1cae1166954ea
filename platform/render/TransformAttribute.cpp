/*
 * Turns a transform attribute into text, a bit stream or a QVariant and back, reads one from a
 * script value, and blends two of them. ToFloats and FromFloats fix one order of nine numbers that
 * the text form, the binary form and Interpolate share, so a change to that order must be made in
 * both. The readers first build a complete Transform and then pass it to Set along with the
 * caller's change type. Text or a variant that is refused is logged and never reaches Set, so the
 * old value stays.
 */
#include "platform/render/TransformAttribute.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "framework/knet/DataDeserializer.h"
#include "framework/knet/DataSerializer.h"
#include "framework/scene/AttributeTypeNames.h"

#include <QStringList>
#include <array>

namespace
{
typedef std::array<float, 9> TransformFloats;

TransformFloats ToFloats(const Transform& t)
{
    return {t.pos.x, t.pos.y, t.pos.z, t.rot.x, t.rot.y, t.rot.z, t.scale.x, t.scale.y, t.scale.z};
}

// The inverse of ToFloats: indices 0 to 2 are the position, 3 to 5 the rotation and 6 to 8 the
// scale.
Transform FromFloats(const TransformFloats& f)
{
    return Transform(float3(f[0], f[1], f[2]), float3(f[3], f[4], f[5]), float3(f[6], f[7], f[8]));
}

// With a = 10, b = 20 and t = 0.25 this gives 12.5. t is not clamped, so a value outside 0 to 1
// extrapolates.
float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}
} // namespace

template <>
std::string Attribute<Transform>::ToString() const
{
    QStringList numbers;
    // Nine significant digits give every float back exactly.
    for (float f : ToFloats(value))
        numbers << QString::number(static_cast<double>(f), 'g', 9);
    return numbers.join(',').toStdString();
}

template <>
void Attribute<Transform>::FromString(const std::string& str, AttributeChange::Type change)
{
    // QString's number conversions use the C locale, so the decimal sign is a point and the comma
    // can only be a separator.
    const QStringList parts = QString::fromStdString(str).split(',');
    TransformFloats floats{};
    // The count is tested first: an empty string splits into one part, fails here and skips the
    // loop. In the loop toFloat writes ok itself, so the first bad number ends it.
    bool ok = parts.size() == static_cast<int>(floats.size());
    for (int i = 0; ok && i < parts.size(); ++i)
        floats[static_cast<size_t>(i)] = parts[i].trimmed().toFloat(&ok);
    if (!ok)
    {
        LogError("Attribute<Transform>::FromString: Cannot read a transform from \"" + QString::fromStdString(str) +
                 "\": nine comma-separated numbers expected!");
        return;
    }
    Set(FromFloats(floats), change);
}

template <>
QString Attribute<Transform>::TypeName() const
{
    return AttributeTypeName(AttributeTypeId::Transform);
}

template <>
u32 Attribute<Transform>::TypeId() const
{
    return static_cast<u32>(AttributeTypeId::Transform);
}

template <>
void Attribute<Transform>::ToBinary(kNet::DataSerializer& dest) const
{
    // Writes 36 bytes with no count or tag, so FromBinary has to read the same nine floats in the
    // same order.
    for (float f : ToFloats(value))
        dest.Add<float>(f);
}

template <>
void Attribute<Transform>::FromBinary(kNet::DataDeserializer& source, AttributeChange::Type change)
{
    TransformFloats floats{};
    for (float& f : floats)
        f = source.Read<float>();
    Set(FromFloats(floats), change);
}

template <>
QVariant Attribute<Transform>::ToQVariant() const
{
    return QVariant::fromValue(value);
}

template <>
void Attribute<Transform>::FromQVariant(const QVariant& variant, AttributeChange::Type change)
{
    // The type must match exactly; a variant holding, say, a string of nine numbers is refused,
    // not converted.
    if (variant.userType() != qMetaTypeId<Transform>())
    {
        // typeName is null for an invalid variant, hence the substitute text.
        LogError(QString("Attribute<Transform>::FromQVariant: A variant of type %1 holds no transform!")
                     .arg(variant.typeName() ? variant.typeName() : "invalid"));
        return;
    }
    Set(variant.value<Transform>(), change);
}

template <>
void Attribute<Transform>::FromScriptValue(const QScriptValue& scriptValue, AttributeChange::Type change)
{
    // The type check in FromQVariant applies here too: a plain script object becomes a variant map
    // and is refused.
    FromQVariant(scriptValue.toVariant(), change);
}

template <>
void Attribute<Transform>::Interpolate(IAttribute* start, IAttribute* end, float t, AttributeChange::Type change)
{
    // The cast also yields null for a null pointer, so a missing end takes the same error path as
    // one of another type.
    auto* from = dynamic_cast<Attribute<Transform>*>(start);
    auto* to = dynamic_cast<Attribute<Transform>*>(end);
    if (!from || !to)
    {
        LogError("Attribute<Transform>::Interpolate: Start and end must both be transform attributes!");
        return;
    }
    // Both ends are copied out before Set runs, so either of them may be this attribute itself.
    const TransformFloats a = ToFloats(from->Get());
    const TransformFloats b = ToFloats(to->Get());
    TransformFloats result{};
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = Lerp(a[i], b[i], t);
    Set(FromFloats(result), change);
}
