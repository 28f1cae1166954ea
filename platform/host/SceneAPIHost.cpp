// The host's half of SceneAPI: the scenes, and attributes of the attribute classes the host has.
#include "framework/scene/SceneAPI.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "framework/scene/AttributeTypeNames.h"
#include "platform/host/Scene.h"
#include "platform/render/AssetReferenceListAttribute.h"
#include "platform/render/StringAttribute.h"
#include "platform/render/TransformAttribute.h"

#include <boost/make_shared.hpp>

// A name in use yields null and leaves the existing scene untouched. Otherwise scenes keeps a
// shared pointer, so the scene outlives the caller's copy.
ScenePtr SceneAPI::CreateScene(const QString& name, bool viewEnabled, bool authority)
{
    if (scenes.contains(name))
    {
        LogError("SceneAPI::CreateScene: A scene named \"" + name + "\" already exists!");
        return ScenePtr();
    }
    ScenePtr scene = boost::make_shared<Scene>(name, framework, viewEnabled, authority);
    scenes.insert(name, scene);
    return scene;
}

ScenePtr SceneAPI::GetScene(const QString& name) const
{
    // An unknown name gives a null pointer, and the lookup adds no entry.
    return scenes.value(name);
}

// Maps the type name to its id and makes the matching attribute class with new, so the caller
// receives a raw pointer it has to look after, or null for a type without a case here.
IAttribute* SceneAPI::CreateAttribute(const QString& attributeTypename, const QString& newAttributeName)
{
    // Held in a local so that the pointer from c_str() stays valid throughout the constructor
    // call.
    const std::string name = newAttributeName.toStdString();
    switch (static_cast<AttributeTypeId>(AttributeTypeIdOf(attributeTypename)))
    {
    case AttributeTypeId::String:
        return new Attribute<QString>(nullptr, name.c_str());
    case AttributeTypeId::AssetReference:
        return new Attribute<AssetReference>(nullptr, name.c_str());
    case AttributeTypeId::AssetReferenceList:
        return new Attribute<AssetReferenceList>(nullptr, name.c_str());
    case AttributeTypeId::Transform:
        return new Attribute<Transform>(nullptr, name.c_str());
    default:
        LogError("SceneAPI::CreateAttribute: No attribute class exists for the attribute type \"" +
                 attributeTypename + "\"!");
        return nullptr;
    }
}
