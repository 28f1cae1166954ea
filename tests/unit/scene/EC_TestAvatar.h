#pragma once

// Stands in for the avatar component (type "EC_VaroRarari", id 500, one asset reference
// "Appearance ref" of type "Binary") and records what its change hook and name signal saw.
#include "framework/scene/Attribute.h"
#include "framework/scene/IComponent.h"

#include <QStringList>
#include <vector>

class EC_TestAvatar : public IComponent
{
    Q_OBJECT
    COMPONENT_NAME("EC_VaroRarari", 500)

public:
    explicit EC_TestAvatar(Scene* scene) :
        IComponent(scene),
        appearanceRef(this, "Appearance ref", AssetReference("", "Binary"))
    {
        connect(this, &IComponent::ComponentNameChanged,
                [this](const QString& newName, const QString& oldName) { nameChanges << newName + "<-" + oldName; });
    }

    // Each hook run appends "hook" to events (shared with the test's slots) and the
    // ValueChanged() flags of all attributes to changedFlags.
    void AttributesChanged() override
    {
        if (events)
            *events << "hook";
        std::vector<bool> flags;
        for (IAttribute* attr : Attributes())
            flags.push_back(attr && attr->ValueChanged());
        changedFlags.push_back(flags);
    }

    Attribute<AssetReference> appearanceRef;
    QStringList* events = nullptr;
    // Each ComponentNameChanged as "new<-old".
    QStringList nameChanges;
    std::vector<std::vector<bool>> changedFlags;
};
