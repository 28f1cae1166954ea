#pragma once

#include "framework/scene/IComponent.h"
#include "framework/scene/IComponentFactory.h"

#include <boost/make_shared.hpp>

// The factory of a component class T that uses COMPONENT_NAME.
template <typename T>
class GenericComponentFactory : public IComponentFactory
{
public:
    QString TypeName() const override { return T::TypeNameStatic(); }
    u32 TypeId() const override { return T::TypeIdStatic(); }

    // One allocation for the component and its control block; the name setter emits
    // ComponentNameChanged only for a non-empty name.
    ComponentPtr Create(Scene* scene, const QString& newComponentName) const override
    {
        boost::shared_ptr<T> component = boost::make_shared<T>(scene);
        component->SetName(newComponentName);
        return component;
    }
};
