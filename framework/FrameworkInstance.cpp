/*
 * Keeps a plain pointer without owning it; it starts out null.
 */
#include "framework/FrameworkInstance.h"

namespace
{
Framework* instance = nullptr;
}

Framework* FrameworkInstance()
{
    return instance;
}

void SetFrameworkInstance(Framework* framework)
{
    instance = framework;
}
