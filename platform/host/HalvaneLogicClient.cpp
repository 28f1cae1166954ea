/*
 * Tracks a connected flag and announces the end of an established connection through
 * Disconnected().
 */
#include "platform/host/HalvaneLogicClient.h"

namespace HalvaneLogic
{
HalvaneLogicClient::HalvaneLogicClient(QObject* parent) :
    QObject(parent),
    connected(false)
{
}

HalvaneLogicClient::~HalvaneLogicClient() = default;

void HalvaneLogicClient::Connect()
{
    connected = true;
}

void HalvaneLogicClient::Disconnect()
{
    if (!connected)
        return;
    // Cleared before the signal goes out, so a slot that calls Disconnect() again changes nothing.
    connected = false;
    emit Disconnected();
}
} // namespace HalvaneLogic
