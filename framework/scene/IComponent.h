#pragma once

#include "framework/CoreTypes.h"
#include "framework/scene/AttributeChange.h"
#include "framework/scene/SceneFwd.h"

#include <QDomDocument>
#include <QDomElement>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <boost/enable_shared_from_this.hpp>
#include <vector>

// Gives a component class its type: a static name (a function-local static string) and id,
// and the TypeName()/TypeId() overrides. Put it in the class body; it leaves access private.
#define COMPONENT_NAME(componentTypeName, componentTypeId)                                    \
public:                                                                                       \
    static const QString& TypeNameStatic()                                                    \
    {                                                                                         \
        static const QString typeNameStatic(componentTypeName);                               \
        return typeNameStatic;                                                                \
    }                                                                                         \
    static u32 TypeIdStatic() { return componentTypeId; }                                     \
    QString TypeName() const override { return TypeNameStatic(); }                            \
    u32 TypeId() const override { return TypeIdStatic(); }                                    \
                                                                                              \
private:

// Base of every entity component: a list of attribute slots, an id, flags, and the change
// notification that runs the scene's, the component's and the class's reactions in order.
class IComponent : public QObject, public boost::enable_shared_from_this<IComponent>
{
    Q_OBJECT
    Q_PROPERTY(QString name READ Name WRITE SetName)
    Q_PROPERTY(QString typeName READ TypeName)
    Q_PROPERTY(bool replicated READ IsReplicated)
    Q_PROPERTY(bool local READ IsLocal)
    Q_PROPERTY(AttributeChange::Type updateMode READ UpdateMode WRITE SetUpdateMode)
    Q_PROPERTY(uint id READ Id)
    Q_PROPERTY(bool unacked READ IsUnacked)
    Q_PROPERTY(bool temporary READ IsTemporary WRITE SetTemporary)
    Q_PROPERTY(bool networkSyncEnabled READ IsReplicated)

public:
    // A component without entity, id or name; its framework is the scene's (null without a scene).
    explicit IComponent(Scene* scene);
    // Deletes the dynamic attributes; member attributes belong to the component class.
    ~IComponent() override;

    // Type name of the component class.
    virtual QString TypeName() const = 0;
    // Numeric type id of the component class.
    virtual u32 TypeId() const = 0;
    // Appends the component's XML element to base_element (to doc when base_element is null);
    // the temporary flag is written only when serializeTemporary is set.
    virtual void SerializeTo(QDomDocument& doc, QDomElement& base_element, bool serializeTemporary) const;
    // Reads a component element of this type (others are ignored): the name, then each
    // attribute that has a matching attribute element.
    virtual void DeserializeFrom(QDomElement& element, AttributeChange::Type change);
    // Appends the bit-stream form: an 8-bit attribute count, then each attribute's value.
    virtual void SerializeToBinary(kNet::DataSerializer& dest) const;
    // Reads the bit-stream form; a count other than NumAttributes() is logged and nothing is
    // read. A truncated stream throws kNet::NetException after applying what was read.
    virtual void DeserializeFromBinary(kNet::DataDeserializer& source, AttributeChange::Type change);
    // Runs inside every change notification, after the signals; ValueChanged() of the
    // attributes tells what changed. Empty by default.
    virtual void AttributesChanged() {}

    const QString& Name() const { return name; }
    // Replaces the name and emits ComponentNameChanged, unless the name is the same.
    void SetName(const QString& newName);

    // Registers an attribute: a member attribute is appended; a dynamic one takes the first
    // free slot. A null attribute is ignored; the 257th slot is refused with an error (the
    // attribute then stays detached). Emits nothing.
    void AddAttribute(IAttribute* attr);
    // Removes and deletes the dynamic attribute in a slot, emitting AttributeAboutToBeRemoved
    // first; the slot stays free for reuse. False (with an error) for a member attribute or an empty slot.
    bool RemoveAttribute(int slotIndex);
    // Attribute slots in registration order; a slot is null after its dynamic attribute was removed.
    const std::vector<IAttribute*>& Attributes() const { return attributes; }
    // The first non-null attribute with this exact name, or null.
    IAttribute* GetAttribute(const QString& attributeName) const;

    // The change type with Default replaced by the update mode.
    AttributeChange::Type ResolvedChange(AttributeChange::Type change) const;
    // Sets the replication flag; refused with an error once the component has an id.
    void SetReplicated(bool enable);
    // Gives the component its id (the entity's business).
    void SetNewId(component_id_t newId) { id = newId; }
    // Sets the parent entity; emits ParentEntitySet for an entity, ParentEntityDetached when
    // a parent is taken away.
    void SetParentEntity(Entity* entity);

public slots:
    Framework* GetFramework() const { return framework; }
    bool IsReplicated() const { return replicated; }
    bool IsLocal() const { return !replicated; }
    // True for an id from 0x40000000 up to (not including) 0x80000000.
    bool IsUnacked() const;
    // Stores Disconnected, LocalOnly or Replicate as what Default means; warns for any other value.
    void SetUpdateMode(AttributeChange::Type defaultmode);
    AttributeChange::Type UpdateMode() const { return updateMode; }
    component_id_t Id() const { return id; }
    // Number of non-null slots.
    int NumAttributes() const;
    // Number of leading slots that hold member attributes (stops at the first null or dynamic slot).
    int NumStaticAttributes() const;
    // The change notification: the scene's AttributeChanged, the component's AttributeChanged,
    // AttributesChanged(), then every attribute's changed flag cleared. Silent for Disconnected.
    void EmitAttributeChanged(IAttribute* attribute, AttributeChange::Type change);
    // The change notification for the first attribute with this exact name; nothing for an unknown name.
    void EmitAttributeChanged(const QString& attributeName, AttributeChange::Type change);
    // The change notification for every attribute in slot order.
    void ComponentChanged(AttributeChange::Type change);
    Entity* ParentEntity() const { return parentEntity; }
    // The parent entity's scene, or null.
    Scene* ParentScene() const;
    // Sets the component's own temporary flag.
    void SetTemporary(bool enable) { temporary = enable; }
    // True when the parent entity is temporary; otherwise the component's own flag.
    bool IsTemporary() const;
    // The scene's view-enabled flag; true without a parent entity or scene.
    bool ViewEnabled() const;
    // ToQVariant() of the first attribute with this exact name; invalid when there is none.
    QVariant GetAttributeQVariant(const QString& name) const;
    // Names of the non-null attributes in slot order.
    QStringList GetAttributeNames() const;
    // Deprecated: changes nothing and warns.
    void SetNetworkSyncEnabled(bool enable);

signals:
    void AttributeChanged(IAttribute* attribute, AttributeChange::Type change);
    void ComponentNameChanged(const QString& newName, const QString& oldName);
    void ParentEntitySet();
    void ParentEntityDetached();
    void AttributeAdded(IAttribute* attr);
    void AttributeAboutToBeRemoved(IAttribute* attr);

protected:
    // Creates this component's XML element with type, name (when set), sync and (on request)
    // temporary, appended to base_element or, when that is null, to doc.
    QDomElement BeginSerialization(QDomDocument& doc, QDomElement& base_element, bool serializeTemporary) const;
    // Appends an attribute element with name and value to comp_element.
    static void WriteAttribute(QDomDocument& doc, QDomElement& comp_element, const QString& name, const QString& value);
    // True when comp_element is of this component's type; then takes its name.
    bool BeginDeserialization(QDomElement& comp_element);
    // Whether comp_element has an attribute element with this name.
    static bool HasAttribute(const QDomElement& comp_element, const QString& name);
    // The value of the first attribute element with this name; empty when there is none.
    static QString ReadAttribute(const QDomElement& comp_element, const QString& name);

private:
    // The first attribute element of comp_element named name (document order), or a null element.
    static QDomElement FindAttributeElement(const QDomElement& comp_element, const QString& name);
    // Notification with an already resolved, non-Default change type.
    void Notify(IAttribute* attribute, AttributeChange::Type change);

    Entity* parentEntity;
    QString name;
    std::vector<IAttribute*> attributes;
    // Per slot: whether the component owns (and deletes) it, recorded when the attribute was
    // added, so that the destructor never reads member attributes already destroyed.
    std::vector<bool> ownedSlots;
    component_id_t id;
    bool replicated;
    AttributeChange::Type updateMode;
    Framework* framework;
    bool temporary;
};
Q_DECLARE_METATYPE(ComponentPtr)
