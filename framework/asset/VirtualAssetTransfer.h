#pragma once

#include "framework/asset/IAssetTransfer.h"

// A transfer that no provider serves: the asset system completes it itself, from an asset
// already in memory or from a loaded bundle.
class VirtualAssetTransfer : public IAssetTransfer
{
    Q_OBJECT
};
