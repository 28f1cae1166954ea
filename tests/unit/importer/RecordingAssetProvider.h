#pragma once

#include "framework/asset/IAssetProvider.h"

#include <QStringList>
#include <vector>

// A provider for "http://" and "https://" references that only records what it is asked:
// the transfers it starts stay open until a test ends them by emitting their signals.
class RecordingAssetProvider : public IAssetProvider
{
public:
    QString Name() const override { return "Recording"; }
    bool CanHandleAssetRef(const QString& assetRef, const QString& assetType) const override;
    AssetTransferPtr StartTransfer(const QString& assetRef, const QString& assetType) override;
    bool AbortTransfer(IAssetTransfer*) override { return false; }
    AssetStorageVector Storages() const override { return AssetStorageVector(); }
    AssetStoragePtr FindStorageForRef(const QString&) const override { return AssetStoragePtr(); }

    // "reference (type)" of every StartTransfer call, in order.
    QStringList requests;
    // The transfers started, in order.
    std::vector<AssetTransferPtr> transfers;
    // When set, StartTransfer refuses every request.
    bool refuse = false;
};
