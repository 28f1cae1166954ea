/*
 * Provides a component with four typed member attributes, which register with it during
 * construction.
 */
#pragma once

// A component with one attribute of every host attribute class, for serialization tests.
#include "framework/scene/IComponent.h"
#include "platform/render/AssetReferenceListAttribute.h"
#include "platform/render/StringAttribute.h"
#include "platform/render/TransformAttribute.h"

class EC_TestMixed : public IComponent
{
    Q_OBJECT
    COMPONENT_NAME("EC_TestMixed", 9001)

public:
    explicit EC_TestMixed(Scene* scene) :
        IComponent(scene),
        text(this, "text"),
        placement(this, "placement"),
        materials(this, "materials", AssetReferenceList("OgreMaterial")),
        mesh(this, "mesh", AssetReference("", "OgreMesh"))
    {
    }

    // Members are initialized in declaration order, so these lines decide slots 0 to 3 and the
    // order of names that ComponentTest expects.
    Attribute<QString> text;
    Attribute<Transform> placement;
    Attribute<AssetReferenceList> materials;
    Attribute<AssetReference> mesh;
};
