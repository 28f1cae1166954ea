// The entity's component operations: look-up, creation, adding with id allocation, text form.
#include "framework/scene/Entity.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "framework/scene/SceneAPI.h"
#include "platform/host/Framework.h"
#include "platform/host/Scene.h"

#include <algorithm>

namespace
{
// Replicated ids keep only their low 30 bits when they raise the replicated counter.
const u32 replicatedIdMask = 0x3FFFFFFFu;
// Ids from here on are local.
const u32 firstLocalId = 0x80000000u;
} // namespace

ComponentPtr Entity::GetComponent(const QString& typeName) const
{
    for (const auto& entry : components)
        if (entry.second->TypeName() == typeName)
            return entry.second;
    return ComponentPtr();
}

ComponentPtr Entity::GetOrCreateComponent(const QString& typeName, AttributeChange::Type change, bool replicated)
{
    if (ComponentPtr existing = GetComponent(typeName))
        return existing;
    return CreateComponent(typeName, change, replicated);
}

ComponentPtr Entity::CreateComponent(const QString& typeName, AttributeChange::Type change, bool replicated)
{
    // An entity without a framework takes the same error path as a type that cannot be created.
    SceneAPI* sceneAPI = framework ? framework->Scene() : nullptr;
    ComponentPtr component = sceneAPI ? sceneAPI->CreateComponentByName(scene, typeName, QString()) : ComponentPtr();
    if (!component)
    {
        LogError("Failed to create a component of type \"" + typeName + "\" to " + ToString());
        return ComponentPtr();
    }
    // A factory that makes local components keeps them local under Default.
    if (change != AttributeChange::Default || component->IsReplicated())
        component->SetReplicated(replicated);
    // Id 0 asks for a new id. The replication flag has to be settled before this call, because it
    // selects the id counter and SetReplicated refuses once the component has an id.
    AddComponent(0, component, change);
    return component;
}

void Entity::AddComponent(component_id_t newId, ComponentPtr component, AttributeChange::Type change)
{
    // A null component, or one that already belongs to an entity, is ignored without a message.
    if (!component || component->ParentEntity())
        return;
    if (newId == 0)
        newId = AllocateComponentId(component->IsReplicated());
    else
    {
        // An explicit id decides the flag: 0x7FFFFFFF makes the component replicated, 0x80000000
        // makes it local.
        component->SetReplicated(newId < firstLocalId);
        if (components.count(newId))
        {
            LogError(QString("Can not add component: a component with id %1 already exists in entity %2")
                         .arg(QString::number(newId), ToString()));
            return;
        }
        // Keeps later allocations above this id: with the counter at 5, adding id 9 makes the next
        // replicated id 10.
        if (newId < firstLocalId)
            replicatedIdCounter.Set(std::max(replicatedIdCounter.Current(), newId) & replicatedIdMask);
    }

    const QByteArray propertyName = ScriptPropertyName(*component);
    // An existing property is kept, so a second component of the same type does not replace the
    // first one's property.
    if (!propertyName.isEmpty() && propertyName != "name" && !property(propertyName.constData()).isValid())
        setProperty(propertyName.constData(), QVariant::fromValue<QObject*>(component.get()));

    // SetParentEntity emits ParentEntitySet before the map entry exists, so a directly connected
    // handler does not find the component through GetComponent yet.
    component->SetNewId(newId);
    component->SetParentEntity(this);
    components[newId] = component;

    if (change == AttributeChange::Disconnected)
        return;
    const AttributeChange::Type resolved = component->ResolvedChange(change);
    emit ComponentAdded(component.get(), resolved);
    if (scene)
        scene->EmitComponentAdded(this, component.get(), resolved);
}

component_id_t Entity::AllocateComponentId(bool replicatedComponent)
{
    // Without a scene the entity counts as the authority, so replicated components then get ids
    // from replicatedIdCounter and not from unackedIdCounter.
    const bool authority = scene ? scene->IsAuthority() : true;
    ComponentIdCounter& counter =
        !replicatedComponent ? localIdCounter : (authority ? replicatedIdCounter : unackedIdCounter);
    component_id_t candidate = counter.Next();
    // Ids added explicitly may lie ahead of the counter: if it gives 3 while 3 and 4 are in use,
    // the result is 5.
    while (components.count(candidate))
        candidate = counter.Next();
    return candidate;
}

QByteArray Entity::ScriptPropertyName(const IComponent& component)
{
    // "EC_Name" gives "name"; a type name of three characters or fewer gives an empty result, for
    // which AddComponent sets no property.
    return component.TypeName().mid(3).toLower().toUtf8();
}

QString Entity::Name() const
{
    ComponentPtr nameComponent = GetComponent("EC_Name");
    return nameComponent ? nameComponent->GetAttributeQVariant("name").toString() : QString();
}

QString Entity::ToString() const
{
    const QString name = Name();
    // A name of blanks only counts as no name, but a name that is shown keeps its surrounding
    // blanks.
    if (name.trimmed().isEmpty())
        return QString("Entity ID %1").arg(id);
    // The two-argument arg() substitutes in one pass, so a "%2" inside the name stays as it is.
    return QString("Entity \"%1\" (ID: %2)").arg(name, QString::number(id));
}
