#pragma once

// A component whose change hook, on its first run, adds enough dynamic attributes to make the
// attribute vector reallocate: loops that run hooks must survive it.
#include "framework/scene/IComponent.h"
#include "platform/render/StringAttribute.h"

class EC_TestGrowing : public IComponent
{
    Q_OBJECT
    COMPONENT_NAME("EC_TestGrowing", 9002)

public:
    explicit EC_TestGrowing(Scene* scene) :
        IComponent(scene),
        first(this, "first"),
        second(this, "second")
    {
    }

    // The first run adds 64 dynamic string attributes "extra0" ... "extra63".
    void AttributesChanged() override
    {
        ++hookRuns;
        if (grown)
            return;
        grown = true;
        for (int i = 0; i < 64; ++i)
        {
            auto* extra = new Attribute<QString>(nullptr, ("extra" + std::to_string(i)).c_str());
            extra->SetDynamic(true);
            AddAttribute(extra);
        }
    }

    Attribute<QString> first;
    Attribute<QString> second;
    bool grown = false;
    int hookRuns = 0;
};
