#pragma once

#include "framework/scene/IComponent.h"

// Plays the skeletal animations of the entity's mesh. This host plays nothing; the component
// only marks that the entity can be animated.
class EC_AnimationController : public IComponent
{
    Q_OBJECT
    COMPONENT_NAME("EC_AnimationController", 14)

public:
    explicit EC_AnimationController(Scene* scene);
};
