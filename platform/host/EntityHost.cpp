// The host's half of Entity: construction, destruction and removal of components.
#include "framework/scene/Entity.h"

Entity::Entity(Framework* framework_, entity_id_t id_, Scene* scene_) :
    id(id_),
    framework(framework_),
    scene(scene_),
    replicatedIdCounter(1u, 0x3FFFFFFFu),
    unackedIdCounter(0x40000001u, 0x7FFFFFFFu),
    localIdCounter(0x80000001u, 0xFFFFFFFFu),
    temporary(false)
{
}

Entity::~Entity()
{
    // Components may outlive the entity through other pointers; they must not point back.
    for (const auto& entry : components)
        entry.second->SetParentEntity(nullptr);
}

void Entity::RemoveComponent(ComponentPtr component, AttributeChange::Type change)
{
    if (!component)
        return;
    auto it = components.find(component->Id());
    if (it == components.end() || it->second != component)
        return;
    if (change != AttributeChange::Disconnected)
        emit ComponentRemoved(component.get(), component->ResolvedChange(change));

    const QByteArray propertyName = ScriptPropertyName(*component);
    if (!propertyName.isEmpty() && property(propertyName.constData()).value<QObject*>() == component.get())
        setProperty(propertyName.constData(), QVariant());

    components.erase(it);
    component->SetParentEntity(nullptr);
}
