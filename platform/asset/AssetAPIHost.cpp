// The host's half of the asset system: what it registers at start, the asset cache, uploads,
// aborting and the disk source watcher. The per-frame update is in AssetAPIUpdate.cpp.
#include "framework/asset/AssetAPI.h"

#include "framework/asset/AssetBundleMonitor.h"
#include "framework/asset/GenericAssetFactory.h"
#include "framework/asset/IAssetBundleTypeFactory.h"
#include "framework/asset/IAssetTransfer.h"
#include "framework/asset/IAssetUploadTransfer.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "platform/asset/AssetCache.h"
#include "platform/asset/HttpAssetProvider.h"
#include "platform/asset/LocalAssetProvider.h"
#include "platform/render/BinaryAsset.h"

#include <QFileSystemWatcher>
#include <QStandardPaths>
#include <algorithm>
#include <boost/make_shared.hpp>

// The providers get this object as their owner. On a headless host diskSourceWatcher stays null,
// so DeliverAsset tests it before adding a path.
void AssetAPI::RegisterHostAssetMachinery()
{
    RegisterAssetTypeFactory(boost::make_shared<GenericAssetFactory<BinaryAsset>>("Binary"));
    RegisterAssetProvider(boost::make_shared<LocalAssetProvider>(this));
    RegisterAssetProvider(boost::make_shared<HttpAssetProvider>(this));
    // Made on first use: a host that sets another cache, or never keeps a file, leaves none.
    assetCache = std::make_unique<AssetCache>(AssetCache::DefaultDirectory(), false);
    // A rendering host shows edits of local files; a server has no use for watching them.
    if (!headless)
    {
        diskSourceWatcher = std::make_unique<QFileSystemWatcher>();
        connect(diskSourceWatcher.get(), &QFileSystemWatcher::fileChanged, this, &AssetAPI::OnDiskSourceChanged);
    }
}

QString AssetAPI::UserDataDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Orvenne";
}

void AssetAPI::RegisterAssetTypeFactory(AssetTypeFactoryPtr factory)
{
    if (!factory)
        return;
    // The first factory of a type wins; a later one is dropped with a warning and the list stays
    // as it was.
    if (GetAssetTypeFactory(factory->Type()))
    {
        LogWarning("AssetAPI::RegisterAssetTypeFactory: A factory for asset type \"" + factory->Type() +
                   "\" is registered already; the new one is not used.");
        return;
    }
    assetTypeFactories.push_back(factory);
}

void AssetAPI::RegisterAssetBundleTypeFactory(AssetBundleTypeFactoryPtr factory)
{
    if (!factory)
        return;
    if (GetAssetBundleTypeFactory(factory->Type()))
    {
        LogWarning("AssetAPI::RegisterAssetBundleTypeFactory: A factory for bundle type \"" + factory->Type() +
                   "\" is registered already; the new one is not used.");
        return;
    }
    assetBundleTypeFactories.push_back(factory);
}

void AssetAPI::RegisterAssetProvider(AssetProviderPtr provider)
{
    // A provider is listed once however often it is registered, and null is ignored.
    if (provider && std::find(assetProviders.begin(), assetProviders.end(), provider) == assetProviders.end())
        assetProviders.push_back(provider);
}

void AssetAPI::UnregisterAssetProvider(AssetProviderPtr provider)
{
    assetProviders.erase(std::remove(assetProviders.begin(), assetProviders.end(), provider), assetProviders.end());
}

// Type names match whatever their case, so registration also refuses a name that differs from a
// listed one in case alone. Null tells CompleteProviderTransfer to deliver the data as a plain
// asset.
AssetBundleTypeFactoryPtr AssetAPI::GetAssetBundleTypeFactory(const QString& typeName) const
{
    for (const AssetBundleTypeFactoryPtr& factory : assetBundleTypeFactories)
        if (factory->Type().compare(typeName, Qt::CaseInsensitive) == 0)
            return factory;
    return AssetBundleTypeFactoryPtr();
}

void AssetAPI::SetAssetCache(std::unique_ptr<AssetCache> cache)
{
    // The previous cache is destroyed here, so a pointer from GetAssetCache must not be kept
    // across this call; HttpAssetProvider asks again each time. With a null cache it refuses
    // downloads.
    assetCache = std::move(cache);
}

void AssetAPI::AddUploadTransfer(AssetUploadTransferPtr upload)
{
    // The key is the resolved reference, which StartDownloadsAfterUploads looks up to hold back
    // downloads of the same asset. A second upload to one destination takes the first one's place.
    if (upload && !upload->destinationRef.trimmed().isEmpty())
        uploadTransfers[ResolveAssetRef("", upload->destinationRef)] = upload;
}

void AssetAPI::EndUploadTransfer(AssetUploadTransferPtr upload)
{
    // Searched by transfer, not by key: ending an upload that another has replaced finds nothing
    // and leaves the newer entry holding downloads back.
    for (auto it = uploadTransfers.begin(); it != uploadTransfers.end();)
        it = it->second == upload ? uploadTransfers.erase(it) : std::next(it);
}

// Searches the provider transfers alone; one queued in readyTransfers or readySubAssetTransfers
// gives false and still completes in Update.
bool AssetAPI::AbortCurrentTransfer(IAssetTransfer* transfer)
{
    for (auto it = currentTransfers.begin(); it != currentTransfers.end(); ++it)
    {
        if (it->second.get() != transfer)
            continue;
        // Key and transfer are copied because erasing the entry destroys both. The erase comes
        // before the signal, so a handler that requests the reference again does not meet the
        // aborted transfer.
        const QString key = it->first;
        const AssetTransferPtr aborted = it->second;
        currentTransfers.erase(it);
        // Held until Failed has reached it, so that its sub-asset transfers fail as well.
        const AssetBundleMonitorPtr monitor = TakeBundleMonitor(key);
        aborted->EmitFailed("Transfer of asset \"" + key + "\" was aborted.");
        return true;
    }
    return false;
}

// Hands the monitor over: its entry is gone afterwards, a second call returns null, and the
// caller's pointer must last until the bundle's outcome has been signalled.
AssetBundleMonitorPtr AssetAPI::TakeBundleMonitor(const QString& bundleRef)
{
    auto found = bundleMonitors.find(bundleRef);
    if (found == bundleMonitors.end())
        return AssetBundleMonitorPtr();
    AssetBundleMonitorPtr monitor = found->second;
    bundleMonitors.erase(found);
    return monitor;
}

void AssetAPI::OnDiskSourceChanged(const QString& path)
{
    // Collected before any signal, since a receiver may load or forget assets and so change the
    // map during the loop. Several assets may share one source file, and each is reported.
    std::vector<AssetPtr> changed;
    for (const auto& entry : assets)
        if (entry.second->DiskSource() == path)
            changed.push_back(entry.second);
    for (const AssetPtr& asset : changed)
        emit AssetDiskSourceChanged(asset);
}
