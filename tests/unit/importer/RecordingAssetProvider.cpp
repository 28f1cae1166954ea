/*
 * Answers http and https references with transfers that load nothing, and keeps both the requests
 * and the transfers for a test to look at.
 */
#include "tests/unit/importer/RecordingAssetProvider.h"

#include "framework/asset/IAssetTransfer.h"

#include <boost/make_shared.hpp>

bool RecordingAssetProvider::CanHandleAssetRef(const QString& assetRef, const QString&) const
{
    return assetRef.startsWith("http://") || assetRef.startsWith("https://");
}

AssetTransferPtr RecordingAssetProvider::StartTransfer(const QString& assetRef, const QString& assetType)
{
    // Noted before the refusal test, so a refused request still appears here although no transfer
    // is added for it.
    requests << assetRef + " (" + assetType + ")";
    if (refuse)
        return AssetTransferPtr();
    AssetTransferPtr transfer = boost::make_shared<IAssetTransfer>();
    transfer->source.ref = assetRef;
    transfer->assetType = assetType;
    transfers.push_back(transfer);
    return transfer;
}
