#pragma once

#include "framework/CoreTypes.h"
#include "framework/scene/AttributeChange.h"
#include "framework/scene/SceneFwd.h"

#include <QDomDocument>
#include <QList>
#include <QObject>
#include <QString>
#include <map>

// A scene: its entities by id, its authority and view flags, and the signals the component
// and entity code ask it to emit.
class Scene : public QObject
{
    Q_OBJECT

public:
    typedef std::map<entity_id_t, EntityPtr> EntityMap;

    // An empty scene; viewEnabled for a scene that is shown, authority for the process that
    // owns the scene's content (a server or a stand-alone host).
    Scene(const QString& name, Framework* framework, bool viewEnabled, bool authority);
    // Drops the entities (and so the components they alone hold).
    ~Scene() override;

    const QString& Name() const { return name; }
    // The framework every component of this scene is given.
    Framework* GetFramework() const { return framework; }
    bool IsAuthority() const { return authority; }
    bool ViewEnabled() const { return viewEnabled; }
    const EntityMap& Entities() const { return entities; }

    // A new entity under id (0: the next free id); emits EntityCreated unless Disconnected.
    // Null with an error when the id is in use.
    EntityPtr CreateEntity(entity_id_t id = 0, AttributeChange::Type change = AttributeChange::Default);
    // The entity with this id, or null.
    EntityPtr GetEntity(entity_id_t id) const;

    // Creates the entities of a scene document (<scene><entity id="N"><component ...>), each
    // component through its entity by its "type", replicated as its "sync" says, then read
    // from its element. Bad parts are logged and skipped. Returns the entities created.
    QList<Entity*> CreateContentFromXml(const QDomDocument& doc, AttributeChange::Type change);

    // Emit the scene's signals on behalf of components and entities.
    void EmitAttributeChanged(IComponent* comp, IAttribute* attribute, AttributeChange::Type change);
    void EmitComponentAdded(Entity* entity, IComponent* comp, AttributeChange::Type change);

signals:
    void AttributeChanged(IComponent* comp, IAttribute* attribute, AttributeChange::Type change);
    void ComponentAdded(Entity* entity, IComponent* comp, AttributeChange::Type change);
    void EntityCreated(Entity* entity, AttributeChange::Type change);

private:
    // Creates one entity and its components from an entity element; null when skipped.
    Entity* CreateEntityFromXml(const QDomElement& entityElement, AttributeChange::Type change);

    QString name;
    Framework* framework;
    bool viewEnabled;
    bool authority;
    EntityMap entities;
    entity_id_t lastEntityId;
};
