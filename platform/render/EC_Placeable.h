#pragma once

#include "framework/scene/IComponent.h"
#include "platform/render/TransformAttribute.h"

// The entity's position in the scene: one transform attribute, "Transform".
class EC_Placeable : public IComponent
{
    Q_OBJECT
    COMPONENT_NAME("EC_Placeable", 20)

public:
    explicit EC_Placeable(Scene* scene);

    // Position, rotation and scale of the entity (slot 0).
    Attribute<Transform> transform;
};
