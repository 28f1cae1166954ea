/*
 * Makes the client on the first CreateClient() call and keeps it.
 */
#include "platform/host/HalvaneLogicModule.h"

#include "platform/host/HalvaneLogicClient.h"

namespace HalvaneLogic
{
HalvaneLogicModule::HalvaneLogicModule() :
    IModule(QStringLiteral("HalvaneLogicModule"))
{
}

// Defined here because unique_ptr needs the complete client type to delete it.
HalvaneLogicModule::~HalvaneLogicModule() = default;

HalvaneLogicClient* HalvaneLogicModule::CreateClient()
{
    if (!client)
        client = std::make_unique<HalvaneLogicClient>();
    return client.get();
}
} // namespace HalvaneLogic
