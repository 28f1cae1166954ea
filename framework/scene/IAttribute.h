#pragma once

#include "framework/CoreTypes.h"
#include "framework/scene/AttributeChange.h"
#include "framework/scene/SceneFwd.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <boost/enable_shared_from_this.hpp>
#include <string>

class QScriptValue;

// A named, typed value of a component. Member attributes of a component class are owned by
// the class; dynamic attributes (created at run time) are owned and deleted by their component.
class IAttribute : public boost::enable_shared_from_this<IAttribute>
{
public:
    // Names the attribute and, when owner is given, registers it with the owner (which sets
    // the owner and the slot index). A new attribute counts as changed.
    IAttribute(IComponent* owner, const char* name);
    // Releases the name only; the owner and the metadata are left alone.
    virtual ~IAttribute();

    // The value as 8-bit text (the attribute's XML value).
    virtual std::string ToString() const = 0;
    // Sets the value from its 8-bit text and notifies.
    virtual void FromString(const std::string& str, AttributeChange::Type change) = 0;
    // Name from the attribute type table.
    virtual QString TypeName() const = 0;
    // Id from the attribute type table.
    virtual u32 TypeId() const = 0;
    // Appends the value to a bit stream.
    virtual void ToBinary(kNet::DataSerializer& dest) const = 0;
    // Reads the value from a bit stream and notifies; the reader throws kNet::NetException
    // when the stream ends early, and then the value is left unchanged.
    virtual void FromBinary(kNet::DataDeserializer& source, AttributeChange::Type change) = 0;
    // The value in a QVariant.
    virtual QVariant ToQVariant() const = 0;
    // Sets the value from a QVariant and notifies.
    virtual void FromQVariant(const QVariant& value, AttributeChange::Type change) = 0;
    // Sets the value from a script value and notifies.
    virtual void FromScriptValue(const QScriptValue& value, AttributeChange::Type change) = 0;
    // A new detached attribute of the same class, name, metadata and value; the caller owns it.
    virtual IAttribute* Clone() const = 0;
    // Takes the value of source when it is of the same class, and notifies; ignores others.
    virtual void CopyValue(IAttribute* source, AttributeChange::Type change) = 0;
    // Sets the value between start and end (t from 0 to 1) and notifies, where the type allows it.
    virtual void Interpolate(IAttribute* start, IAttribute* end, float t, AttributeChange::Type change) = 0;

    // The owning component, or null for a detached attribute.
    IComponent* Owner() const { return owner; }
    const QString& Name() const { return name; }
    // Optional descriptive data; not owned, may be null.
    AttributeMetadata* Metadata() const { return metadata; }
    void SetMetadata(AttributeMetadata* meta) { metadata = meta; }
    // True for an attribute created at run time, which its component owns.
    bool IsDynamic() const { return dynamic; }
    // Marks a detached attribute as dynamic before it is handed to a component.
    void SetDynamic(bool enable) { dynamic = enable; }
    // Slot index in the owning component.
    u8 Index() const { return index; }
    // True when the value changed since the owning component's last notification.
    bool ValueChanged() const { return valueChanged; }

protected:
    // Ends every value change: marks the value changed and has the owner notify.
    void Changed(AttributeChange::Type change);

private:
    friend class IComponent;

    IComponent* owner;
    QString name;
    AttributeMetadata* metadata;
    bool dynamic;
    u8 index;
    bool valueChanged;
};
Q_DECLARE_METATYPE(IAttribute*)
