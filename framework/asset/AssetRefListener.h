#pragma once

#include "framework/asset/AssetFwd.h"

#include <QObject>
#include <QString>

// Follows one asset reference for an owner: each new reference is requested (or, for a
// "generated://" reference, found or waited for), and the asset is announced through Loaded
// once it is loaded and again each time it is loaded anew. A failed transfer is announced
// through TransferFailed, after which the listener waits for the asset to be created.
class AssetRefListener : public QObject
{
    Q_OBJECT

public:
    // Idle: no asset system, asset or transfer yet.
    AssetRefListener();
    ~AssetRefListener() override;

    // Follows assetRef (trimmed; an empty one is ignored), requested as assetType (may be empty).
    // The first asset system given is kept for the creation signal.
    void HandleAssetRefChange(AssetAPI* assetApi, QString assetRef, const QString& assetType = QString());

    // The asset followed now, or null.
    AssetPtr Asset() const { return asset.lock(); }

signals:
    // Declared for owners that relay downloads; the listener never emits it itself.
    void Downloaded(IAssetTransfer* transfer);
    // The followed asset is loaded.
    void Loaded(AssetPtr asset);
    // The transfer of the current reference failed.
    void TransferFailed(IAssetTransfer* transfer, QString reason);

private slots:
    // Follows the delivered asset and announces it.
    void OnTransferSucceeded(AssetPtr assetData);
    // Forwards a new load of the followed asset; others are ignored.
    void OnAssetLoaded(AssetPtr assetData);
    // Announces the failure and starts waiting for the asset to be created.
    void OnTransferFailed(IAssetTransfer* transfer, QString reason);
    // Follows an asset created under exactly the waited-for name; its own Loaded is announced.
    void OnAssetCreated(AssetPtr assetData);
    // Announces the followed asset (the 1 ms timer of a loaded generated asset).
    void EmitLoaded();

private:
    AssetAPI* assetApi;
    AssetWeakPtr asset;
    AssetTransferWeakPtr currentTransfer;
    QString waitingRef;
};
