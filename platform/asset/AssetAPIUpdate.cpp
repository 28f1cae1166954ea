// The host's per-frame asset update: everything that RequestAsset queued is completed here,
// after the request has returned, and every transfer ends with Succeeded or Failed.
#include "framework/asset/AssetAPI.h"

#include "framework/asset/AssetBundleMonitor.h"
#include "framework/asset/FileBytes.h"
#include "framework/asset/IAssetBundle.h"
#include "framework/asset/IAssetBundleTypeFactory.h"
#include "framework/asset/IAssetTransfer.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "platform/asset/HttpAssetTransfer.h"

#include <QFileSystemWatcher>

namespace
{
// The transfer of a download, or null for data that is at hand.
const HttpAssetTransfer* AsDownload(const AssetTransferPtr& transfer)
{
    return dynamic_cast<const HttpAssetTransfer*>(transfer.get());
}

// A download still running is completed by a later update.
bool StillDownloading(const AssetTransferPtr& transfer)
{
    const HttpAssetTransfer* download = AsDownload(transfer);
    return download && download->InProgress();
}
} // namespace

void AssetAPI::Update(double frametime)
{
    Q_UNUSED(frametime);
    CompleteReadyTransfers();
    CompleteReadySubAssetTransfers();
    StartDownloadsAfterUploads();
    CompleteProviderTransfers();
}

bool AssetAPI::HasPendingTransfers() const
{
    return !currentTransfers.empty() || !readyTransfers.empty() || !readySubAssetTransfers.empty() ||
           !downloadsWaitingForUpload.empty();
}

void AssetAPI::CompleteReadyTransfers()
{
    // Handlers may request again; their transfers wait for the next update.
    AssetTransferVector ready;
    ready.swap(readyTransfers);
    for (const AssetTransferPtr& transfer : ready)
    {
        if (transfer->asset && transfer->asset->IsLoaded())
            emit transfer->Succeeded(transfer->asset);
        else
            FailTransfer(transfer, "Asset \"" + transfer->source.ref + "\" was unloaded before its transfer completed.");
    }
}

void AssetAPI::CompleteReadySubAssetTransfers()
{
    SubAssetTransferVector ready;
    ready.swap(readySubAssetTransfers);
    for (const auto& entry : ready)
    {
        if (!entry.second)
            continue;
        auto bundle = assetBundles.find(entry.first);
        if (bundle != assetBundles.end())
            CompleteSubAssetTransfer(bundle->second, entry.second);
        else
            FailTransfer(entry.second, "Asset bundle \"" + entry.first + "\" is no longer loaded.");
    }
}

void AssetAPI::StartDownloadsAfterUploads()
{
    std::vector<PendingDownload> startable;
    for (auto it = downloadsWaitingForUpload.begin(); it != downloadsWaitingForUpload.end();)
    {
        if (uploadTransfers.find(it->first) != uploadTransfers.end())
        {
            ++it;
            continue;
        }
        startable.push_back(it->second);
        it = downloadsWaitingForUpload.erase(it);
    }
    for (const PendingDownload& pending : startable)
    {
        // The uploaded data replaces whatever was loaded before: ask the provider again.
        AssetTransferPtr download = RequestAsset(pending.assetRef, pending.assetType, true);
        if (download)
            ForwardOutcome(download, pending.transfer);
        else
            FailTransfer(pending.transfer, "Cannot download asset \"" + pending.assetRef + "\" after its upload.");
    }
}

void AssetAPI::ForwardOutcome(const AssetTransferPtr& from, const AssetTransferPtr& to)
{
    // The connections hold `to` until `from` ends: its requesters (a listener, for one) may
    // hold it only weakly, and it must still end with Succeeded or Failed.
    IAssetTransfer* sender = from.get();
    auto takeRequest = [sender, to] {
        to->source = sender->source;
        to->assetType = sender->assetType;
    };
    connect(sender, &IAssetTransfer::Succeeded, sender, [takeRequest, to](AssetPtr asset) {
        takeRequest();
        to->asset = asset;
        emit to->Succeeded(asset);
    });
    connect(sender, &IAssetTransfer::Failed, sender, [takeRequest, to](IAssetTransfer*, QString reason) {
        takeRequest();
        to->EmitFailed(reason);
    });
}

void AssetAPI::CompleteProviderTransfers()
{
    // Only the transfers present now; those that handlers start wait for the next update.
    const std::vector<std::pair<QString, AssetTransferPtr>> transfers(currentTransfers.begin(), currentTransfers.end());
    for (const auto& entry : transfers)
    {
        auto current = currentTransfers.find(entry.first);
        if (current != currentTransfers.end() && current->second == entry.second && !StillDownloading(entry.second))
            CompleteProviderTransfer(entry.first, entry.second);
    }
}

void AssetAPI::CompleteProviderTransfer(const QString& key, const AssetTransferPtr& transfer)
{
    // Out of the lists before any signal, so that a new request of the reference starts afresh.
    currentTransfers.erase(key);
    const AssetBundleMonitorPtr monitor = TakeBundleMonitor(key);

    const HttpAssetTransfer* download = AsDownload(transfer);
    if (download && !download->FailureReason().isEmpty())
    {
        FailTransfer(transfer, download->FailureReason());
        return;
    }
    if (transfer->rawAssetData.empty())
    {
        QString reason = "its provider delivered no data";
        if (transfer->diskSource.isEmpty() || !ReadFileBytes(transfer->diskSource, transfer->rawAssetData, &reason))
        {
            FailTransfer(transfer, "Cannot read asset \"" + key + "\": " + reason + ".");
            return;
        }
    }
    emit transfer->Downloaded(transfer.get());

    if (AssetBundleTypeFactoryPtr bundleFactory = GetAssetBundleTypeFactory(transfer->assetType))
    {
        CompleteBundleTransfer(key, transfer, bundleFactory, monitor);
        return;
    }
    DeliverAsset(transfer, transfer->rawAssetData, transfer->diskSourceType, transfer->diskSource);
    if (monitor)
        for (const AssetTransferPtr& subTransfer : monitor->SubTransfers())
            FailTransfer(subTransfer, "Asset \"" + key + "\" is not an asset bundle, so it holds no sub asset \"" +
                                          subTransfer->source.ref + "\".");
}

void AssetAPI::CompleteBundleTransfer(const QString& key, const AssetTransferPtr& transfer,
                                      const AssetBundleTypeFactoryPtr& factory, const AssetBundleMonitorPtr& monitor)
{
    const std::vector<u8>& data = transfer->rawAssetData;
    AssetBundlePtr bundle = factory->CreateEmptyAssetBundle(this, key);
    if (!bundle || !bundle->DeserializeFromData(data.data(), data.size()))
    {
        // The monitor hears this failure and fails each sub-asset transfer.
        FailTransfer(transfer, "Cannot load asset bundle \"" + key + "\" of type \"" + transfer->assetType + "\" from " +
                                   QString::number(data.size()) + " bytes.");
        return;
    }
    assetBundles[key] = bundle;
    // A bundle is not an asset: its own transfer succeeds without one.
    emit transfer->Succeeded(AssetPtr());
    if (monitor)
        for (const AssetTransferPtr& subTransfer : monitor->SubTransfers())
            if (subTransfer)
                CompleteSubAssetTransfer(bundle, subTransfer);
}

void AssetAPI::CompleteSubAssetTransfer(const AssetBundlePtr& bundle, const AssetTransferPtr& transfer)
{
    QString subAssetName;
    ParseAssetRef(transfer->source.ref, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &subAssetName);
    if (subAssetName.isEmpty())
    {
        // The bundle itself was asked for; it is loaded now.
        emit transfer->Succeeded(AssetPtr());
        return;
    }
    if (transfer->asset && transfer->asset->IsLoaded())
    {
        emit transfer->Succeeded(transfer->asset);
        return;
    }
    std::vector<u8> data;
    if (!bundle->GetSubAssetData(subAssetName, data))
    {
        FailTransfer(transfer, "Asset bundle \"" + bundle->Name() + "\" holds no sub asset \"" + subAssetName + "\".");
        return;
    }
    if (transfer->assetType.isEmpty())
        transfer->assetType = GetResourceTypeFromAssetRef(transfer->source.ref);
    DeliverAsset(transfer, data, IAsset::Bundle, QString());
}

void AssetAPI::DeliverAsset(const AssetTransferPtr& transfer, const std::vector<u8>& data,
                            IAsset::SourceType sourceType, const QString& diskSource)
{
    const QString ref = transfer->source.ref;
    AssetPtr asset = transfer->asset;
    // An object already registered under the name is filled, not replaced.
    if (!asset)
        asset = GetAsset(ref);
    const bool created = !asset;
    if (created)
    {
        AssetStoragePtr storage = transfer->storage.lock();
        asset = storage ? CreateNewAsset(transfer->assetType, ref, storage) : CreateNewAsset(transfer->assetType, ref);
        if (!asset)
        {
            FailTransfer(transfer, "Cannot create asset \"" + ref + "\" of type \"" + transfer->assetType + "\".");
            return;
        }
    }
    transfer->asset = asset;
    // The disk source is known before Loaded, so that its receivers can use it.
    asset->SetDiskSourceType(sourceType);
    asset->SetDiskSource(diskSource);
    if (!asset->LoadFromFileData(data.data(), data.size()))
    {
        if (created)
            ForgetAsset(asset, false);
        FailTransfer(transfer, "Cannot load asset \"" + ref + "\" of type \"" + asset->Type() + "\" from " +
                                   QString::number(data.size()) + " bytes.");
        return;
    }
    // The asset holds what it needs of the bytes now: a large model is not kept twice while it converts.
    std::vector<u8>().swap(transfer->rawAssetData);
    if (diskSourceWatcher && sourceType == IAsset::Original && !diskSource.isEmpty() &&
        !diskSourceWatcher->files().contains(diskSource))
        diskSourceWatcher->addPath(diskSource);
    emit transfer->Succeeded(asset);
}

void AssetAPI::FailTransfer(const AssetTransferPtr& transfer, const QString& reason)
{
    LogError("AssetAPI::Update: " + reason);
    transfer->EmitFailed(reason);
}
