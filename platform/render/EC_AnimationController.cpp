/*
 * Passes the scene to the component base and adds no state.
 */
#include "platform/render/EC_AnimationController.h"

EC_AnimationController::EC_AnimationController(Scene* scene) :
    IComponent(scene)
{
}
