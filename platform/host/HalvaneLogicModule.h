#pragma once

#include "platform/host/IModule.h"

#include <memory>

namespace HalvaneLogic
{
class HalvaneLogicClient;

// The host's logic module: owns the client object that connects to a server. A host that
// never connects has no client.
class HalvaneLogicModule : public IModule
{
    Q_OBJECT

public:
    HalvaneLogicModule();
    ~HalvaneLogicModule() override;

    // The client object, or null when none was made.
    HalvaneLogicClient* GetClient() const { return client.get(); }
    // Makes the client object (once; later calls return the same one).
    HalvaneLogicClient* CreateClient();

private:
    std::unique_ptr<HalvaneLogicClient> client;
};
} // namespace HalvaneLogic
