#pragma once

#include "framework/asset/AssetFwd.h"

#include <QObject>
#include <QString>
#include <vector>

// Ties the virtual transfers of sub-assets to the provider transfer of their bundle: when
// the bundle transfer fails, each sub-asset transfer fails too.
class AssetBundleMonitor : public QObject
{
    Q_OBJECT

public:
    // Keeps bundleTransfer alive and listens for its failure (assetApi is not owned).
    AssetBundleMonitor(AssetAPI* assetApi, AssetTransferPtr bundleTransfer);
    ~AssetBundleMonitor() override;

    // Appends a sub-asset transfer.
    void AddSubTransfer(AssetTransferPtr transfer);
    // The first sub-asset transfer whose source.ref equals fullRef exactly, or null.
    AssetTransferPtr FindSubTransfer(const QString& fullRef) const;

    // The sub-asset transfers, in request order.
    const std::vector<AssetTransferPtr>& SubTransfers() const { return subTransfers; }
    // The bundle's provider transfer.
    AssetTransferPtr BundleTransfer() const { return bundleTransfer; }
    // source.ref of the bundle transfer.
    const QString& BundleRef() const { return bundleRef; }

private slots:
    // Fails every sub-asset transfer with the bundle's reference and its own in the reason.
    void BundleFailed();

private:
    QString bundleRef;
    AssetTransferPtr bundleTransfer;
    std::vector<AssetTransferPtr> subTransfers;
    AssetAPI* assetApi;
};
