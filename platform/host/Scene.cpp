/*
 * Keeps a scene's entities in a map by id and fills it from code or from a scene document. Loading
 * goes from CreateContentFromXml() through CreateEntityFromXml() to CreateEntity(), so both ways
 * share the same id rules. The map holds a shared pointer to each entity, which keeps the raw
 * pointers handed out by signals and by loading valid while the entity stays in it.
 */
#include "platform/host/Scene.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "framework/scene/Entity.h"
#include "framework/scene/IComponent.h"

#include <boost/make_shared.hpp>

Scene::Scene(const QString& sceneName, Framework* framework_, bool isViewEnabled, bool isAuthority) :
    name(sceneName),
    framework(framework_),
    viewEnabled(isViewEnabled),
    authority(isAuthority),
    lastEntityId(0)
{
}

Scene::~Scene()
{
    // Every entity was given a pointer to this scene, so they are dropped while the scene's other
    // members still exist.
    entities.clear();
}

EntityPtr Scene::CreateEntity(entity_id_t id, AttributeChange::Type change)
{
    if (id == 0)
    {
        // Explicit ids do not move lastEntityId, so the search steps over ids in use: with 1 and 2
        // taken and lastEntityId at 0 it stops at 3. The test for 0 matters after the counter
        // wraps, because 0 means "choose an id".
        do
            ++lastEntityId;
        while (lastEntityId == 0 || entities.count(lastEntityId));
        id = lastEntityId;
    }
    else if (entities.count(id))
    {
        LogError(QString("Scene::CreateEntity: An entity with id %1 already exists in scene \"%2\"!")
                     .arg(QString::number(id), name));
        return EntityPtr();
    }
    EntityPtr entity = boost::make_shared<Entity>(framework, id, this);
    entities[id] = entity;
    if (change != AttributeChange::Disconnected)
        emit EntityCreated(entity.get(), change);
    return entity;
}

EntityPtr Scene::GetEntity(entity_id_t id) const
{
    auto it = entities.find(id);
    return it != entities.end() ? it->second : EntityPtr();
}

QList<Entity*> Scene::CreateContentFromXml(const QDomDocument& doc, AttributeChange::Type change)
{
    QList<Entity*> created;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != "scene")
    {
        LogError("Scene::CreateContentFromXml: The document is not a scene (its root element is \"" +
                 root.tagName() + "\", not \"scene\")!");
        return created;
    }
    for (QDomElement entityElement = root.firstChildElement("entity"); !entityElement.isNull();
         entityElement = entityElement.nextSiblingElement("entity"))
        if (Entity* entity = CreateEntityFromXml(entityElement, change))
            created << entity;
    return created;
}

Entity* Scene::CreateEntityFromXml(const QDomElement& entityElement, AttributeChange::Type change)
{
    // A missing id and an id of "0" both leave 0 here, so CreateEntity() picks a free one.
    entity_id_t id = 0;
    const QString idText = entityElement.attribute("id");
    if (!idText.isEmpty())
    {
        bool ok = false;
        id = idText.toUInt(&ok);
        if (!ok)
        {
            LogError("Scene::CreateContentFromXml: Skipping an entity with the bad id \"" + idText + "\"!");
            return nullptr;
        }
    }
    // EntityCreated goes out here, before any component exists; a slot that needs the components
    // has to wait for them.
    EntityPtr entity = CreateEntity(id, change);
    if (!entity)
        return nullptr;
    for (QDomElement componentElement = entityElement.firstChildElement("component"); !componentElement.isNull();
         componentElement = componentElement.nextSiblingElement("component"))
    {
        // Only the exact text "false" turns replication off, whereas temporary needs the exact
        // text "true".
        const bool sync = componentElement.attribute("sync", "true") != "false";
        ComponentPtr component = entity->CreateComponent(componentElement.attribute("type"), change, sync);
        // A component that cannot be created is skipped alone; the entity and its other components
        // stay.
        if (!component)
            continue;
        component->SetTemporary(componentElement.attribute("temporary") == "true");
        component->DeserializeFrom(componentElement, change);
    }
    return entity.get();
}

void Scene::EmitAttributeChanged(IComponent* comp, IAttribute* attribute, AttributeChange::Type change)
{
    emit AttributeChanged(comp, attribute, change);
}

void Scene::EmitComponentAdded(Entity* entity, IComponent* comp, AttributeChange::Type change)
{
    emit ComponentAdded(entity, comp, change);
}
