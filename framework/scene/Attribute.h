#pragma once

#include "framework/scene/AssetReference.h"
#include "framework/scene/IAttribute.h"

#include <QScriptValue>

// An attribute holding a value of type T. The type-specific operations (text, bit-stream,
// QVariant and script forms, type name and id, interpolation) are explicit specializations;
// the header of each value type's attribute class declares them (this one: AssetReference).
template <typename T>
class Attribute : public IAttribute
{
public:
    // A value-initialized attribute, registered with owner when given.
    Attribute(IComponent* owner, const char* name) : IAttribute(owner, name), value() {}
    // An attribute starting with a copy of initialValue, registered with owner when given.
    Attribute(IComponent* owner, const char* name, const T& initialValue) :
        IAttribute(owner, name), value(initialValue) {}

    const T& Get() const { return value; }
    // Assigns newValue with T's own assignment, marks the value changed and has the owner notify.
    void Set(const T& newValue, AttributeChange::Type change)
    {
        value = newValue;
        Changed(change);
    }

    std::string ToString() const override;
    void FromString(const std::string& str, AttributeChange::Type change) override;
    QString TypeName() const override;
    u32 TypeId() const override;
    void ToBinary(kNet::DataSerializer& dest) const override;
    void FromBinary(kNet::DataDeserializer& source, AttributeChange::Type change) override;
    QVariant ToQVariant() const override;
    void FromQVariant(const QVariant& variant, AttributeChange::Type change) override;
    void FromScriptValue(const QScriptValue& scriptValue, AttributeChange::Type change) override;
    void Interpolate(IAttribute* start, IAttribute* end, float t, AttributeChange::Type change) override;

    IAttribute* Clone() const override
    {
        // The name passes through 8-bit text; the value is assigned with T's assignment.
        auto* clone = new Attribute<T>(nullptr, Name().toStdString().c_str());
        clone->value = value;
        clone->SetMetadata(Metadata());
        return clone;
    }

    void CopyValue(IAttribute* source, AttributeChange::Type change) override
    {
        if (auto* typed = dynamic_cast<Attribute<T>*>(source))
            Set(typed->Get(), change);
    }

private:
    T value;
};

// The attribute type "assetreference" (id 11): text and bit-stream forms carry the reference
// only, so reading keeps the attribute's asset type; it cannot be animated.
template <> std::string Attribute<AssetReference>::ToString() const;
template <> void Attribute<AssetReference>::FromString(const std::string& str, AttributeChange::Type change);
template <> QString Attribute<AssetReference>::TypeName() const;
template <> u32 Attribute<AssetReference>::TypeId() const;
template <> void Attribute<AssetReference>::ToBinary(kNet::DataSerializer& dest) const;
template <> void Attribute<AssetReference>::FromBinary(kNet::DataDeserializer& source, AttributeChange::Type change);
template <> QVariant Attribute<AssetReference>::ToQVariant() const;
template <> void Attribute<AssetReference>::FromQVariant(const QVariant& variant, AttributeChange::Type change);
template <> void Attribute<AssetReference>::FromScriptValue(const QScriptValue& scriptValue, AttributeChange::Type change);
template <> void Attribute<AssetReference>::Interpolate(IAttribute* start, IAttribute* end, float t, AttributeChange::Type change);
