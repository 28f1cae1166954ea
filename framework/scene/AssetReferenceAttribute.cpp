// The attribute class of asset references, Attribute<AssetReference>.
#include "framework/scene/Attribute.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "framework/knet/DataDeserializer.h"
#include "framework/knet/DataSerializer.h"
#include "framework/scene/AttributeTypeNames.h"

#include <QScriptEngine>

namespace
{
// The reference a variant holds; an empty reference (which keeps the destination's type
// when assigned) for a variant of any other kind.
AssetReference AssetReferenceFromVariant(const QVariant& variant)
{
    if (variant.userType() == qMetaTypeId<AssetReference>())
        return variant.value<AssetReference>();
    return AssetReference();
}
} // namespace

template <>
std::string Attribute<AssetReference>::ToString() const
{
    return value.ref.toStdString();
}

template <>
void Attribute<AssetReference>::FromString(const std::string& str, AttributeChange::Type change)
{
    Set(AssetReference(QString::fromStdString(str)), change);
}

template <>
QString Attribute<AssetReference>::TypeName() const
{
    return AttributeTypeName(AttributeTypeId::AssetReference);
}

template <>
u32 Attribute<AssetReference>::TypeId() const
{
    return static_cast<u32>(AttributeTypeId::AssetReference);
}

template <>
void Attribute<AssetReference>::ToBinary(kNet::DataSerializer& dest) const
{
    dest.AddString(value.ref.toStdString());
}

template <>
void Attribute<AssetReference>::FromBinary(kNet::DataDeserializer& source, AttributeChange::Type change)
{
    FromString(source.ReadString(), change);
}

template <>
QVariant Attribute<AssetReference>::ToQVariant() const
{
    return QVariant::fromValue(value);
}

template <>
void Attribute<AssetReference>::FromQVariant(const QVariant& variant, AttributeChange::Type change)
{
    Set(AssetReferenceFromVariant(variant), change);
}

template <>
void Attribute<AssetReference>::FromScriptValue(const QScriptValue& scriptValue, AttributeChange::Type change)
{
    // qscriptvalue_cast converts through the meta-type's script conversion and, failing
    // that, takes the variant a script value wraps; anything else gives an empty reference.
    Set(qscriptvalue_cast<AssetReference>(scriptValue), change);
}

template <>
void Attribute<AssetReference>::Interpolate(IAttribute*, IAttribute*, float, AttributeChange::Type)
{
    LogError("Attribute<AssetReference>::Interpolate invoked! AssetReference attributes cannot be animated!");
}
