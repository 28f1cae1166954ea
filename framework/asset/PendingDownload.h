#pragma once

#include "framework/asset/AssetFwd.h"

#include <QString>

// A download parked until an upload of the same asset has ended.
struct PendingDownload
{
    QString assetRef;
    QString assetType;
    // The transfer already handed to the requester; it gets the outcome of the later download.
    AssetTransferPtr transfer;
};
