/*
 * Turns a changing asset reference into Loaded and TransferFailed signals. HandleAssetRefChange
 * drops the previous transfer, then announces a loaded generated asset, waits for its creation, or
 * requests the asset and follows the transfer. waitingRef is the name OnAssetCreated compares
 * with. The asset and the transfer are held by weak pointers, so the listener keeps neither alive.
 */
#include "framework/asset/AssetRefListener.h"

#include "framework/asset/AssetAPI.h"
#include "framework/asset/IAsset.h"
#include "framework/asset/IAssetTransfer.h"
#include "framework/diagnostics/LoggingFunctions.h"

#include <QTimer>

AssetRefListener::AssetRefListener() :
    assetApi(nullptr)
{
}

AssetRefListener::~AssetRefListener() = default;

void AssetRefListener::HandleAssetRefChange(AssetAPI* api, QString assetRef, const QString& assetType)
{
    // An earlier request no longer reaches this listener, whatever happens to it.
    if (AssetTransferPtr previous = currentTransfer.lock())
    {
        disconnect(previous.get(), &IAssetTransfer::Succeeded, this, &AssetRefListener::OnTransferSucceeded);
        disconnect(previous.get(), &IAssetTransfer::Failed, this, &AssetRefListener::OnTransferFailed);
    }
    currentTransfer.reset();

    if (!assetApi)
        assetApi = api;

    assetRef = assetRef.trimmed();
    if (assetRef.isEmpty() || !api)
        return;
    waitingRef.clear();

    QString protocol;
    AssetAPI::ParseAssetRef(assetRef, &protocol);
    if (protocol.toLower() == "generated")
    {
        AssetPtr existing = api->GetAsset(assetRef);
        if (existing && existing->IsLoaded())
        {
            // Announced from the event loop, after this call has returned.
            asset = existing;
            QTimer::singleShot(1, this, &AssetRefListener::EmitLoaded);
            return;
        }
        waitingRef = assetRef;
        if (assetApi)
            connect(assetApi, &AssetAPI::AssetCreated, this, &AssetRefListener::OnAssetCreated, Qt::UniqueConnection);
    }
    else
    {
        AssetTransferPtr transfer = api->RequestAsset(assetRef, assetType, false);
        if (!transfer)
        {
            LogWarning("AssetRefListener::HandleAssetRefChange: Asset request for asset \"" + assetRef + "\" failed.");
            return;
        }
        // Kept for the failure path: OnTransferFailed starts listening for created assets, and
        // OnAssetCreated needs this name to recognise the right one.
        waitingRef = assetRef;
        connect(transfer.get(), &IAssetTransfer::Succeeded, this, &AssetRefListener::OnTransferSucceeded,
                Qt::UniqueConnection);
        connect(transfer.get(), &IAssetTransfer::Failed, this, &AssetRefListener::OnTransferFailed,
                Qt::UniqueConnection);
        currentTransfer = transfer;
    }
    // The old asset's Loaded signal stays connected; with asset reset, OnAssetLoaded ignores it.
    asset.reset();
}

void AssetRefListener::OnTransferSucceeded(AssetPtr assetData)
{
    if (!assetData)
        return;
    asset = assetData;
    // Catches later reloads. The unique connection keeps an asset delivered twice from being
    // announced twice per load.
    connect(assetData.get(), &IAsset::Loaded, this, &AssetRefListener::OnAssetLoaded, Qt::UniqueConnection);
    emit Loaded(assetData);
}

void AssetRefListener::OnAssetLoaded(AssetPtr assetData)
{
    AssetPtr followed = asset.lock();
    if (followed && followed == assetData)
        emit Loaded(assetData);
}

void AssetRefListener::OnTransferFailed(IAssetTransfer* transfer, QString reason)
{
    // Connected before the failure is announced, so an asset created by a TransferFailed handler
    // is noticed too.
    if (assetApi)
        connect(assetApi, &AssetAPI::AssetCreated, this, &AssetRefListener::OnAssetCreated, Qt::UniqueConnection);
    emit TransferFailed(transfer, reason);
}

void AssetRefListener::OnAssetCreated(AssetPtr assetData)
{
    if (!assetData || waitingRef.isEmpty() || waitingRef != assetData->Name())
        return;
    if (!waitingRef.toLower().startsWith("generated://"))
        LogInfo("AssetRefListener: Asset \"" + assetData->Name() + "\" was created, applying after it loads.");
    // With the name cleared, further creations no longer match until a new reference is set.
    waitingRef.clear();
    asset = assetData;
    connect(assetData.get(), &IAsset::Loaded, this, &AssetRefListener::OnAssetLoaded, Qt::UniqueConnection);
    if (assetApi)
        disconnect(assetApi, &AssetAPI::AssetCreated, this, &AssetRefListener::OnAssetCreated);
}

// Reads asset when the timer fires, so one released or reset in the meantime is not announced.
void AssetRefListener::EmitLoaded()
{
    if (AssetPtr followed = asset.lock())
        emit Loaded(followed);
}
