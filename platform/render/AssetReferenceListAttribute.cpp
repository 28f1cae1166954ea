/*
 * Specialises the attribute template for lists of asset references, converting them to and from
 * text, bit stream, QVariant and script values. The reading methods build a whole list first and
 * hand it to Set once, together with the caller's change type. Text and bit stream carry only the
 * ref string of each reference, and ToBinary and FromBinary must keep the same layout.
 */
#include "platform/render/AssetReferenceListAttribute.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "framework/knet/DataDeserializer.h"
#include "framework/knet/DataSerializer.h"
#include "framework/scene/AttributeTypeNames.h"

#include <QScriptEngine>
#include <QStringList>

namespace
{
// The bit-stream count is 8-bit.
const int maxBinaryReferences = 255;

// The list a variant holds; an empty list (which keeps the destination's type when
// assigned) for a variant of any other kind.
AssetReferenceList ListFromVariant(const QVariant& variant)
{
    // The type must match exactly, with no conversion: a variant holding the string "a;b" gives an
    // empty list, not two references.
    if (variant.userType() == qMetaTypeId<AssetReferenceList>())
        return variant.value<AssetReferenceList>();
    return AssetReferenceList();
}
} // namespace

template <>
std::string Attribute<AssetReferenceList>::ToString() const
{
    QStringList refs;
    for (int i = 0; i < value.Size(); ++i)
        refs << value.At(i).ref;
    return refs.join(';').toStdString();
}

template <>
void Attribute<AssetReferenceList>::FromString(const std::string& str, AttributeChange::Type change)
{
    AssetReferenceList list;
    const QString text = QString::fromStdString(str);
    // Splitting an empty string yields one empty part, so without this test an empty text would
    // become a list of one empty reference. "a;;b" does give three, the middle one empty.
    if (!text.isEmpty())
        for (const QString& ref : text.split(';'))
            list.Append(AssetReference(ref));
    Set(list, change);
}

template <>
QString Attribute<AssetReferenceList>::TypeName() const
{
    return AttributeTypeName(AttributeTypeId::AssetReferenceList);
}

template <>
u32 Attribute<AssetReferenceList>::TypeId() const
{
    return static_cast<u32>(AttributeTypeId::AssetReferenceList);
}

template <>
void Attribute<AssetReferenceList>::ToBinary(kNet::DataSerializer& dest) const
{
    int count = value.Size();
    if (count > maxBinaryReferences)
    {
        LogError(QString("Attribute<AssetReferenceList>::ToBinary: A list of %1 references does not fit the "
                         "8-bit count; writing its first %2!")
                     .arg(QString::number(count), QString::number(maxBinaryReferences)));
        // Without the clamp a count of 300 would be cast to 44, and a reader would take the other
        // 256 strings for whatever follows. With it, 255 are written and 45 dropped.
        count = maxBinaryReferences;
    }
    dest.AppendByte(static_cast<u8>(count));
    for (int i = 0; i < count; ++i)
        dest.AddString(value.At(i).ref.toStdString());
}

template <>
void Attribute<AssetReferenceList>::FromBinary(kNet::DataDeserializer& source, AttributeChange::Type change)
{
    AssetReferenceList list;
    // Must stay as wide as the byte ToBinary appends. A count of 0 reads no strings and sets an
    // empty list.
    const u32 count = source.ReadBits(8);
    for (u32 i = 0; i < count; ++i)
        list.Append(AssetReference(QString::fromStdString(source.ReadString())));
    Set(list, change);
}

template <>
QVariant Attribute<AssetReferenceList>::ToQVariant() const
{
    return QVariant::fromValue(value);
}

template <>
void Attribute<AssetReferenceList>::FromQVariant(const QVariant& variant, AttributeChange::Type change)
{
    Set(ListFromVariant(variant), change);
}

template <>
void Attribute<AssetReferenceList>::FromScriptValue(const QScriptValue& scriptValue, AttributeChange::Type change)
{
    // A script value that cannot be converted yields a default-constructed list, which then
    // replaces the current value.
    Set(qscriptvalue_cast<AssetReferenceList>(scriptValue), change);
}

template <>
void Attribute<AssetReferenceList>::Interpolate(IAttribute*, IAttribute*, float, AttributeChange::Type)
{
    // The value is left as it was; the call is only logged.
    LogError("Attribute<AssetReferenceList>::Interpolate invoked! AssetReferenceList attributes cannot be animated!");
}
