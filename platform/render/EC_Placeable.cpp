/*
 * Constructs the transform attribute with its component and its label.
 */
#include "platform/render/EC_Placeable.h"

EC_Placeable::EC_Placeable(Scene* scene) :
    IComponent(scene),
    transform(this, "Transform")
{
}
