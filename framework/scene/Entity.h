#pragma once

#include "framework/CoreTypes.h"
#include "framework/scene/AttributeChange.h"
#include "framework/scene/ComponentIdCounter.h"
#include "framework/scene/IComponent.h"
#include "framework/scene/SceneFwd.h"

#include <QObject>
#include <QString>
#include <boost/enable_shared_from_this.hpp>
#include <map>

// An entity of a scene: its components, keyed and iterated by component id. The component
// operations are in framework/scene/Entity.cpp; the host's half (construction, removal,
// flags) in platform/host/EntityHost.cpp.
class Entity : public QObject, public boost::enable_shared_from_this<Entity>
{
    Q_OBJECT

public:
    typedef std::map<component_id_t, ComponentPtr> ComponentMap;

    // An empty entity; the id counters make the first ids 1, 0x40000001 and 0x80000001.
    Entity(Framework* framework, entity_id_t id, Scene* scene);
    // Detaches the components it still holds.
    ~Entity() override;

    entity_id_t Id() const { return id; }
    Framework* GetFramework() const { return framework; }
    Scene* ParentScene() const { return scene; }
    const ComponentMap& Components() const { return components; }
    bool IsTemporary() const { return temporary; }
    void SetTemporary(bool enable) { temporary = enable; }

    // The first component of class T (by T::TypeNameStatic()), or null.
    template <class T>
    boost::shared_ptr<T> GetComponent() const
    {
        return boost::dynamic_pointer_cast<T>(GetComponent(T::TypeNameStatic()));
    }

public slots:
    // The first component, in ascending id order, whose TypeName() equals typeName exactly; null if none.
    ComponentPtr GetComponent(const QString& typeName) const;
    // GetComponent(typeName) when that finds one, else CreateComponent(typeName, change, replicated).
    ComponentPtr GetOrCreateComponent(const QString& typeName,
                                      AttributeChange::Type change = AttributeChange::Default,
                                      bool replicated = true);
    // A new component of typeName (through the factory registry) added to this entity; null
    // with an error when it cannot be created.
    ComponentPtr CreateComponent(const QString& typeName,
                                 AttributeChange::Type change = AttributeChange::Default,
                                 bool replicated = true);
    // Adds a component that has no entity yet under id (0: a new id from the counters); an
    // id in use is refused with an error. Emits ParentEntitySet, then the entity's and the
    // scene's ComponentAdded (unless Disconnected).
    void AddComponent(component_id_t id, ComponentPtr component,
                      AttributeChange::Type change = AttributeChange::Default);
    // Takes a component of this entity out: emits ComponentRemoved (unless Disconnected),
    // drops the scripting property that points to it and detaches it.
    void RemoveComponent(ComponentPtr component, AttributeChange::Type change = AttributeChange::Default);
    // The name attribute of the entity's EC_Name component; empty when there is none.
    QString Name() const;
    // "Entity ID <id>", or "Entity \"<name>\" (ID: <id>)" when the entity has a name.
    QString ToString() const;

signals:
    void ComponentAdded(IComponent* component, AttributeChange::Type change);
    void ComponentRemoved(IComponent* component, AttributeChange::Type change);

private:
    // A free id for a component from the counter its replication and the scene's authority select.
    component_id_t AllocateComponentId(bool replicatedComponent);
    // The scripting property name of a component type: the type name without its first three
    // characters, in lower case.
    static QByteArray ScriptPropertyName(const IComponent& component);

    entity_id_t id;
    Framework* framework;
    Scene* scene;
    ComponentMap components;
    ComponentIdCounter replicatedIdCounter;
    ComponentIdCounter unackedIdCounter;
    ComponentIdCounter localIdCounter;
    bool temporary;
};
