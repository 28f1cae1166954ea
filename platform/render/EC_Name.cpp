/*
 * Constructs the name attribute with its component and its label.
 */
#include "platform/render/EC_Name.h"

EC_Name::EC_Name(Scene* scene) :
    IComponent(scene),
    name(this, "name")
{
}
