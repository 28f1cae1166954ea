/*
 * Gives a module its name and a null framework, which Framework::RegisterModule() sets before
 * Load().
 */
#include "platform/host/IModule.h"

IModule::IModule(const QString& moduleName) :
    framework(nullptr),
    name(moduleName)
{
}

IModule::~IModule() = default;
