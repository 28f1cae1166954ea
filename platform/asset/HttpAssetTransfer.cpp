/*
 * Ends a transfer in one of two ways: with a cache file as disk source, or with a reason.
 */
#include "platform/asset/HttpAssetTransfer.h"

HttpAssetTransfer::HttpAssetTransfer() :
    inProgress(true)
{
    diskSourceType = IAsset::Cached;
}

void HttpAssetTransfer::Complete(const QString& cacheFile)
{
    inProgress = false;
    diskSource = cacheFile;
}

void HttpAssetTransfer::Fail(const QString& reason)
{
    inProgress = false;
    failureReason = reason;
}
