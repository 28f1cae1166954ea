// The component factory registry and the attribute type operations of the scene subsystem.
#include "framework/scene/SceneAPI.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "framework/scene/AssetReference.h"
#include "framework/scene/AttributeChange.h"
#include "framework/scene/AttributeTypeNames.h"
#include "framework/scene/IAttribute.h"
#include "framework/scene/IComponent.h"
#include "framework/scene/IComponentFactory.h"
#include "framework/scene/Transform.h"

namespace
{
// The scene model's types, by the names that queued connections and scripts use.
void RegisterSceneMetaTypes()
{
    // Each string must match the spelling used in signal and slot signatures, because queued
    // connections look an argument type up by that text.
    qRegisterMetaType<AttributeChange::Type>("AttributeChange::Type");
    qRegisterMetaType<AssetReference>("AssetReference");
    qRegisterMetaType<AssetReferenceList>("AssetReferenceList");
    qRegisterMetaType<Transform>("Transform");
    // Lets variants holding these values (list elements included) compare by value.
    QMetaType::registerEqualsComparator<AssetReference>();
    QMetaType::registerEqualsComparator<AssetReferenceList>();
    QMetaType::registerEqualsComparator<Transform>();
    qRegisterMetaType<ComponentPtr>("ComponentPtr");
    qRegisterMetaType<IComponent*>("IComponent*");
    qRegisterMetaType<IAttribute*>("IAttribute*");
}

// Shared beginning of the registration errors; the callers append the reason, so the text ends
// without punctuation.
QString FactoryText(const QString& typeName, u32 typeId)
{
    return "Cannot add a new ComponentFactory for component typename \"" + typeName + "\" and typeid " +
           QString::number(typeId);
}
} // namespace

SceneAPI::SceneAPI(Framework* owner) :
    framework(owner)
{
    // The initialiser of a function-local static runs once per process, so further SceneAPI
    // objects skip the registration. The comma operator discards the void call and yields true as
    // the value to store.
    static const bool registered = (RegisterSceneMetaTypes(), true);
    Q_UNUSED(registered);
}

SceneAPI::~SceneAPI() = default;

void SceneAPI::RegisterComponentFactory(ComponentFactoryPtr factory)
{
    if (!factory)
    {
        LogError("Cannot add a null ComponentFactory. Invalid input!");
        return;
    }
    // Both keys are read once here, so the checks, the messages and the two table entries below
    // all use the same values.
    const QString typeName = factory->TypeName();
    const u32 typeId = factory->TypeId();
    // Comparing with the trimmed text refuses names with blanks at either end, such as "EC_Name ".
    // Id 0 is refused because GetComponentTypeId returns 0 to mean that no factory was found.
    if (typeName.isEmpty() || typeName != typeName.trimmed() || typeId == 0)
    {
        LogError(FactoryText(typeName, typeId) + ". Invalid input!");
        return;
    }

    // The name is checked first and the id only when the name is free. As GetFactory ignores
    // letter case, "ec_name" conflicts with a registered "EC_Name", and the error then quotes the
    // name and id of the factory already there.
    ComponentFactoryPtr existing = GetFactory(typeName);
    if (!existing)
    {
        // An entry whose factory is gone locks to null and so counts as a free id.
        auto byId = componentFactoriesByTypeid.find(typeId);
        if (byId != componentFactoriesByTypeid.end())
            existing = byId->second.lock();
    }
    if (existing)
    {
        LogError(FactoryText(typeName, typeId) + ". Conflicting type factory with typename " +
                 existing->TypeName() + " and typeid " + QString::number(existing->TypeId()) + " already exists!");
        return;
    }

    // Both tables are written only after both checks have passed, so a refused factory leaves
    // neither changed. The name table holds the owning pointer and the id table a weak one, so
    // removing a factory from the name table alone could leave its id entry expired.
    componentFactories[typeName] = factory;
    componentFactoriesByTypeid[typeId] = factory;
}

ComponentPtr SceneAPI::CreateComponentByName(Scene* scene, const QString& componentTypename,
                                             const QString& newComponentName)
{
    // The local shared pointer keeps the factory alive until Create has returned.
    ComponentFactoryPtr factory = GetFactory(componentTypename);
    if (!factory)
    {
        LogError("Cannot create component for type \"" + componentTypename + "\" - no factory exists!");
        return ComponentPtr();
    }
    return factory->Create(scene, newComponentName);
}

bool SceneAPI::IsComponentFactoryRegistered(const QString& typeName) const
{
    // Counting entries is enough, since RegisterComponentFactory never stores a null factory.
    return componentFactories.count(typeName) != 0;
}

ComponentPtr SceneAPI::CreateComponentById(Scene* scene, u32 componentTypeid, const QString& newComponentName)
{
    auto it = componentFactoriesByTypeid.find(componentTypeid);
    // An unknown id and an expired entry both end as a null pointer, so the single test below
    // covers the two cases.
    ComponentFactoryPtr factory = it != componentFactoriesByTypeid.end() ? it->second.lock() : ComponentFactoryPtr();
    if (!factory)
    {
        LogError("Cannot create component for typeid " + QString::number(componentTypeid) + " - no factory exists!");
        return ComponentPtr();
    }
    return factory->Create(scene, newComponentName);
}

QString SceneAPI::GetComponentTypeName(u32 componentTypeid) const
{
    auto it = componentFactoriesByTypeid.find(componentTypeid);
    ComponentFactoryPtr factory = it != componentFactoriesByTypeid.end() ? it->second.lock() : ComponentFactoryPtr();
    // An unknown id is an ordinary answer here and logs nothing, unlike in CreateComponentById.
    return factory ? factory->TypeName() : QString();
}

u32 SceneAPI::GetComponentTypeId(const QString& componentTypename) const
{
    ComponentFactoryPtr factory = GetFactory(componentTypename);
    // The 0 cannot be mistaken for a real type, because registration refuses that id.
    return factory ? factory->TypeId() : 0;
}

QStringList SceneAPI::ComponentTypes() const
{
    QStringList types;
    // The map's comparator gives the order; each name keeps the spelling it was registered with.
    for (const auto& entry : componentFactories)
        types << entry.first;
    return types;
}

QString SceneAPI::GetAttributeTypeName(u32 attributeTypeid) const
{
    return AttributeTypeName(attributeTypeid);
}

u32 SceneAPI::GetAttributeTypeId(const QString& attributeTypename) const
{
    return AttributeTypeIdOf(attributeTypename);
}

QStringList SceneAPI::AttributeTypes() const
{
    return AttributeTypeNames();
}

IAttribute* SceneAPI::CreateAttribute(u32 attributeTypeid, const QString& newAttributeName)
{
    // The id is only translated to its name; the overload taking a name does the creating. An id
    // outside the table gives an empty name and stops here with an error that quotes the id.
    const QString typeName = AttributeTypeName(attributeTypeid);
    if (typeName.isEmpty())
    {
        LogError("SceneAPI::CreateAttribute: No attribute type has the id " + QString::number(attributeTypeid) + "!");
        return nullptr;
    }
    return CreateAttribute(typeName, newAttributeName);
}

ComponentFactoryPtr SceneAPI::GetFactory(const QString& typeName) const
{
    // Uses find, which adds no entry for an unknown name; the returned copy shares ownership with
    // the table.
    auto it = componentFactories.find(typeName);
    return it != componentFactories.end() ? it->second : ComponentFactoryPtr();
}
