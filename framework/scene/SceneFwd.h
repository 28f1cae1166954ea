/*
 * Lets headers name scene classes and pass pointers to them without including their definitions;
 * code that calls members must include the class's own header. The weak pointer observes a
 * component without owning it.
 */
#pragma once

// Forward declarations and pointer types of the scene model.
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

class Framework;
class Scene;
class SceneAPI;
class Entity;
class IComponent;
class IComponentFactory;
class IAttribute;
struct AttributeMetadata;

namespace kNet
{
class DataSerializer;
class DataDeserializer;
}

typedef boost::shared_ptr<IComponent> ComponentPtr;
typedef boost::weak_ptr<IComponent> ComponentWeakPtr;
typedef boost::shared_ptr<IComponentFactory> ComponentFactoryPtr;
typedef boost::shared_ptr<Entity> EntityPtr;
typedef boost::shared_ptr<Scene> ScenePtr;
