/*
 * Passes the failure of a bundle's transfer on to the transfers that wait for its contents. The
 * constructor takes the bundle's reference and connects to the failure signal, AddSubTransfer
 * collects the waiting transfers, and BundleFailed walks them.
 */
#include "framework/asset/AssetBundleMonitor.h"

#include "framework/asset/IAssetTransfer.h"
#include "framework/diagnostics/LoggingFunctions.h"

AssetBundleMonitor::AssetBundleMonitor(AssetAPI* owner, AssetTransferPtr transfer) :
    bundleRef(transfer ? transfer->source.ref : QString()),
    bundleTransfer(transfer),
    assetApi(owner)
{
    // A null transfer is accepted: bundleRef is then empty and nothing triggers BundleFailed.
    if (bundleTransfer)
        connect(bundleTransfer.get(), &IAssetTransfer::Failed, this, &AssetBundleMonitor::BundleFailed,
                Qt::UniqueConnection);
}

AssetBundleMonitor::~AssetBundleMonitor() = default;

void AssetBundleMonitor::AddSubTransfer(AssetTransferPtr transfer)
{
    subTransfers.push_back(transfer);
}

AssetTransferPtr AssetBundleMonitor::FindSubTransfer(const QString& fullRef) const
{
    // The comparison is case-sensitive, unlike the maps keyed with QStringLessNoCase: "A.zip#x"
    // does not find "a.zip#x".
    for (const AssetTransferPtr& transfer : subTransfers)
        if (transfer && transfer->source.ref == fullRef)
            return transfer;
    return AssetTransferPtr();
}

void AssetBundleMonitor::BundleFailed()
{
    // A failure handler may request more sub-assets; walk a copy.
    const std::vector<AssetTransferPtr> transfers = subTransfers;
    for (const AssetTransferPtr& transfer : transfers)
    {
        if (!transfer)
            continue;
        const QString reason = "Failed to load parent asset bundle \"" + bundleRef + "\" for sub asset \"" +
                               transfer->source.ref + "\".";
        transfer->EmitFailed(reason);
        LogError("AssetBundleMonitor: " + reason);
    }
}
