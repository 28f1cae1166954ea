#pragma once

#include "framework/CoreTypes.h"
#include "framework/asset/AssetFwd.h"
#include "framework/asset/IAsset.h"
#include "framework/asset/PendingDownload.h"
#include "framework/scene/AssetReference.h"

#include <QObject>
#include <QString>
#include <boost/shared_ptr.hpp>
#include <memory>
#include <vector>

class Framework;
class QFileSystemWatcher;

// The asset system: names assets by references, hands out transfers for requests, creates,
// finds and forgets assets. The host's half (registered providers, storages and factories,
// the asset cache and the per-frame update that completes transfers) lives in platform/asset.
// Main thread only.
class AssetAPI : public QObject
{
    Q_OBJECT

public:
    // Kinds of asset references.
    enum RefKind
    {
        LocalPath = 1,    // absolute path on the local disk
        RelativePath = 2, // anything else, the empty reference included
        LocalUrl = 3,     // "local://" or "file://"
        ExternalUrl = 4,  // any other protocol, or "www."
        NamedStorage = 5  // storage name, ":" and a path
    };
    Q_ENUM(RefKind)

    // Registers the host's built-in providers, factories and cache.
    AssetAPI(Framework* framework, bool headless);
    ~AssetAPI() override;

    // Classifies ref and cuts it into its parts; every output may be null.
    static RefKind ParseAssetRef(QString ref, QString* protocol = nullptr, QString* namedStorage = nullptr,
                                 QString* basePath = nullptr, QString* pathWithSubAsset = nullptr,
                                 QString* path = nullptr, QString* directory = nullptr,
                                 QString* filename = nullptr, QString* subAssetName = nullptr,
                                 QString* fullRef = nullptr, QString* fullRefNoSubAsset = nullptr);

    // Creates, registers and announces an empty asset belonging to storage (may be null);
    // null (with a message) when it cannot.
    AssetPtr CreateNewAsset(QString type, QString name, AssetStoragePtr storage);

    // All registered assets, keyed by name.
    const AssetMap& Assets() const { return assets; }
    // Loaded bundles, keyed by reference.
    const AssetBundleMap& AssetBundles() const { return assetBundles; }
    // Provider transfers in progress, keyed by the requested reference.
    const AssetTransferMap& CurrentTransfers() const { return currentTransfers; }
    // Virtual transfers of loaded assets that the next update completes.
    const AssetTransferVector& ReadyTransfers() const { return readyTransfers; }
    // Virtual transfers of sub-assets of loaded bundles that the next update completes.
    const SubAssetTransferVector& ReadySubAssetTransfers() const { return readySubAssetTransfers; }
    // Bundle monitors, keyed by bundle reference.
    const AssetBundleMonitorMap& BundleMonitors() const { return bundleMonitors; }
    // Downloads parked behind uploads, keyed by reference.
    const PendingDownloadMap& DownloadsWaitingForUpload() const { return downloadsWaitingForUpload; }

    // The framework that owns the asset system.
    Framework* GetFramework() const { return framework; }
    // True on a host that renders nothing.
    bool IsHeadless() const { return headless; }

    // --- The host's half (platform/asset) ---

    // Adds a type factory; the first factory of a type name wins look-ups.
    void RegisterAssetTypeFactory(AssetTypeFactoryPtr factory);
    // Adds a bundle type factory.
    void RegisterAssetBundleTypeFactory(AssetBundleTypeFactoryPtr factory);
    // Adds a provider after those already registered.
    void RegisterAssetProvider(AssetProviderPtr provider);
    // Removes a registered provider (for a host that serves its references another way); its
    // transfers in progress go on.
    void UnregisterAssetProvider(AssetProviderPtr provider);
    // The first registered provider of class T, or null.
    template <class T>
    boost::shared_ptr<T> GetAssetProvider() const
    {
        for (const AssetProviderPtr& provider : assetProviders)
            if (boost::shared_ptr<T> found = boost::dynamic_pointer_cast<T>(provider))
                return found;
        return boost::shared_ptr<T>();
    }
    // The bundle factory of a type name (letter case ignored), or null.
    AssetBundleTypeFactoryPtr GetAssetBundleTypeFactory(const QString& typeName) const;

    // Replaces the asset cache (null: no cache).
    void SetAssetCache(std::unique_ptr<AssetCache> cache);
    // The asset cache; may be null.
    AssetCache* GetAssetCache() const { return assetCache.get(); }
    // The folder that the textures of a model read from a local file must lie in; empty (the
    // default) means the folder that holds the model's folder.
    void SetTextureRoot(const QString& folder) { textureRoot = folder; }
    const QString& TextureRoot() const { return textureRoot; }
    // The watcher of the disk sources of loaded local files; null on a headless host.
    QFileSystemWatcher* DiskSourceWatcher() const { return diskSourceWatcher.get(); }

    // Records an upload in progress; downloads of its reference are parked until it ends.
    void AddUploadTransfer(AssetUploadTransferPtr upload);
    // Ends an upload; the downloads parked behind it start in the next update.
    void EndUploadTransfer(AssetUploadTransferPtr upload);

    // Removes a provider transfer in progress and fails it as aborted; false when the transfer
    // is not in progress. For providers' AbortTransfer.
    bool AbortCurrentTransfer(IAssetTransfer* transfer);

    // The per-frame update: completes ready virtual transfers and sub-asset transfers, starts
    // downloads whose upload has ended, turns provider data into assets and ends each transfer
    // with Succeeded or Failed.
    void Update(double frametime);
    // True while any transfer waits for an update (ready, in progress or parked).
    bool HasPendingTransfers() const;

public slots:
    // Turns a reference into a transfer whose Succeeded or Failed follows in a later update;
    // null when the request cannot be served. assetType may be empty (derived from the
    // reference); forceTransfer asks the provider again even for a loaded asset.
    AssetTransferPtr RequestAsset(QString assetRef, QString assetType = QString(), bool forceTransfer = false);
    // The same with ref.ref and ref.type.
    AssetTransferPtr RequestAsset(const AssetReference& ref, bool forceTransfer = false);

    // The form under which ref is requested and stored, relative references completed against
    // context (or the default storage when context is empty).
    QString ResolveAssetRef(QString context, QString ref) const;
    // The provider that serves the reference, or null. An empty type is derived from the reference.
    AssetProviderPtr GetProviderForAssetRef(QString assetRef, QString assetType = QString()) const;
    // The asset type that the file suffix of the reference (or of its sub-asset) names; "Binary"
    // when nothing claims it.
    QString GetResourceTypeFromAssetRef(QString assetRef) const;

    // The registered providers, in registration order.
    AssetProviderVector GetAssetProviders() const { return assetProviders; }
    // The storages of all providers, provider by provider.
    AssetStorageVector GetAssetStorages() const;
    // The first storage named name (letter case ignored), or null.
    AssetStoragePtr GetAssetStorageByName(QString name) const;
    // The default storage while it lives, else the first storage, else null.
    AssetStoragePtr GetDefaultAssetStorage() const;
    // Makes storage the default storage.
    void SetDefaultAssetStorage(AssetStoragePtr storage);
    // The first storage that a provider finds for the reference, or null.
    AssetStoragePtr GetStorageForAssetRef(QString ref) const;

    // CreateNewAsset with no storage.
    AssetPtr CreateNewAsset(QString type, QString name);
    // The registered asset of a reference (as given or resolved), or null.
    AssetPtr GetAsset(QString assetRef) const;
    // Unloads the asset and drops it from the asset system; with removeDiskSource, its cached
    // copy is deleted and its disk source cleared.
    void ForgetAsset(AssetPtr asset, bool removeDiskSource);
    // ForgetAsset of the registered asset of a reference; nothing when there is none.
    void ForgetAsset(QString assetRef, bool removeDiskSource);
    // The factory of a type name (letter case ignored), or null.
    AssetTypeFactoryPtr GetAssetTypeFactory(QString typeName) const;
    // An absolute path in the cache directory (or the user data directory) where no file exists
    // yet, named after filename; raises Exception when none is found.
    QString GenerateTemporaryNonexistingAssetFilename(QString filename) const;

signals:
    // A new asset was registered (still empty).
    void AssetCreated(AssetPtr asset);
    // An asset is about to be forgotten.
    void AssetAboutToBeRemoved(AssetPtr asset);
    // The disk source of an asset being forgotten is about to be cleared.
    void DiskSourceAboutToBeRemoved(AssetPtr asset);
    // The watched disk source file of an asset changed.
    void AssetDiskSourceChanged(AssetPtr asset);
    // An upload of the asset finished.
    void AssetUploaded(QString assetRef);
    // The asset was deleted from its storage.
    void AssetDeletedFromStorage(QString assetRef);
    // A storage was added by a provider.
    void AssetStorageAdded(AssetStoragePtr storage);

private slots:
    // Announces the assets whose watched disk source changed.
    void OnDiskSourceChanged(const QString& path);

private:
    // Host half: built-in factories, the local provider, the cache and the disk source watcher.
    void RegisterHostAssetMachinery();
    // Host half: the user's data directory (temporary files without a cache).
    static QString UserDataDirectory();

    // The bundle monitor of a bundle transfer, made when missing.
    AssetBundleMonitorPtr GetOrCreateBundleMonitor(const QString& bundleRef, AssetTransferPtr bundleTransfer);
    // A virtual transfer of a sub-asset of a bundle on its way, shared with earlier requests.
    AssetTransferPtr SubAssetTransfer(const AssetBundleMonitorPtr& monitor, const QString& fullRef,
                                      const AssetTransferPtr& bundleTransfer) const;
    // A relative reference completed against a non-empty context.
    QString ResolveRelativeToContext(const QString& context, const QString& ref,
                                     const QString& pathWithSubAsset) const;

    // Update steps (host half).
    void CompleteReadyTransfers();
    void CompleteReadySubAssetTransfers();
    void StartDownloadsAfterUploads();
    void CompleteProviderTransfers();
    // Ends one provider transfer that was kept under key.
    void CompleteProviderTransfer(const QString& key, const AssetTransferPtr& transfer);
    // Makes a bundle of the transfer's data, then completes the monitor's sub-asset transfers.
    void CompleteBundleTransfer(const QString& key, const AssetTransferPtr& transfer,
                                const AssetBundleTypeFactoryPtr& factory, const AssetBundleMonitorPtr& monitor);
    // Ends a sub-asset transfer from its loaded bundle.
    void CompleteSubAssetTransfer(const AssetBundlePtr& bundle, const AssetTransferPtr& transfer);
    // Creates (or fills) the transfer's asset from bytes, loads it and ends the transfer.
    void DeliverAsset(const AssetTransferPtr& transfer, const std::vector<u8>& data, IAsset::SourceType sourceType,
                      const QString& diskSource);
    // Ends `to` with the outcome of `from` (a parked transfer with its download's, a replaced
    // parked transfer with its successor's), keeping `to` alive until then.
    static void ForwardOutcome(const AssetTransferPtr& from, const AssetTransferPtr& to);
    // Logs the reason as an error and emits the transfer's Failed.
    static void FailTransfer(const AssetTransferPtr& transfer, const QString& reason);
    // Moves a bundle monitor out of bundleMonitors; null when there is none.
    AssetBundleMonitorPtr TakeBundleMonitor(const QString& bundleRef);

    Framework* framework;
    bool headless;

    AssetMap assets;
    AssetBundleMap assetBundles;
    AssetProviderVector assetProviders;
    AssetStorageWeakPtr defaultStorage;
    std::vector<AssetTypeFactoryPtr> assetTypeFactories;
    std::vector<AssetBundleTypeFactoryPtr> assetBundleTypeFactories;

    AssetTransferMap currentTransfers;
    AssetBundleMonitorMap bundleMonitors;
    AssetUploadTransferMap uploadTransfers;
    AssetTransferVector readyTransfers;
    SubAssetTransferVector readySubAssetTransfers;
    PendingDownloadMap downloadsWaitingForUpload;

    std::unique_ptr<QFileSystemWatcher> diskSourceWatcher;
    std::unique_ptr<AssetCache> assetCache;
    QString textureRoot;
};
