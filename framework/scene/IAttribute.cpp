/*
 * Ties an attribute to its component by registering it on construction and passing later value
 * changes to it for notification.
 */
#include "framework/scene/IAttribute.h"

#include "framework/scene/IComponent.h"

IAttribute::IAttribute(IComponent* owner_, const char* name_) :
    owner(nullptr),
    name(QString::fromStdString(name_ ? std::string(name_) : std::string())),
    metadata(nullptr),
    dynamic(false),
    index(0),
    valueChanged(true)
{
    if (owner_)
        owner_->AddAttribute(this);
}

IAttribute::~IAttribute() = default;

void IAttribute::Changed(AttributeChange::Type change)
{
    // Set before notifying, because the owner clears the flag at the end of a notification.
    valueChanged = true;
    if (owner)
        owner->EmitAttributeChanged(this, change);
}
