#pragma once

#include "framework/scene/IComponent.h"
#include "platform/render/StringAttribute.h"

// The entity's name: one string attribute, "name".
class EC_Name : public IComponent
{
    Q_OBJECT
    COMPONENT_NAME("EC_Name", 26)

public:
    explicit EC_Name(Scene* scene);

    // The entity's name (slot 0).
    Attribute<QString> name;
};
