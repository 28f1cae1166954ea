#pragma once

#include "framework/CoreTypes.h"
#include "framework/scene/SceneFwd.h"

#include <QString>

// Makes components of one class; knows the class's type name and id.
class IComponentFactory
{
public:
    virtual ~IComponentFactory() = default;
    // Type name of the component class, for example "EC_Name".
    virtual QString TypeName() const = 0;
    // Numeric type id of the component class.
    virtual u32 TypeId() const = 0;
    // A new component of the class for scene (may be null), named newComponentName.
    virtual ComponentPtr Create(Scene* scene, const QString& newComponentName) const = 0;
};
