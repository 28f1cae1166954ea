/*
 * Stores the framework pointer, even a null one, before the module is created; without a framework
 * no module is made.
 */
#include "plugin/HalvanePluginMain.h"

#include "framework/FrameworkInstance.h"
#include "platform/host/Framework.h"
#include "plugin/VelquorComponents.h"

extern "C" void HalvanePluginMain(Framework* framework)
{
    SetFrameworkInstance(framework);
    if (framework)
        framework->RegisterModule(new VelquorComponents());
}
