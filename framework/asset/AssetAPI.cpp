/*
 * Resolves asset references to full names, finds their type, provider and storage, and keeps the
 * registry of assets by name. A request is resolved first, then joins a running transfer, is
 * answered from a loaded asset by a queued virtual transfer, or makes a provider start a new one,
 * recorded in currentTransfers. A sub-asset is fetched through its bundle, so its request is
 * looked up under two names: its own full reference for the asset, the bundle's for the transfer
 * and the monitor that holds the sub-transfers. Creating and forgetting assets change the same
 * registry that resolving and requesting consult first, and both emit signals to listeners.
 */
#include "framework/asset/AssetAPI.h"

#include "framework/Exception.h"
#include "framework/asset/AssetBundleMonitor.h"
#include "framework/asset/AssetRefParsing.h"
#include "framework/asset/IAsset.h"
#include "framework/asset/IAssetBundleTypeFactory.h"
#include "framework/asset/IAssetProvider.h"
#include "framework/asset/IAssetStorage.h"
#include "framework/asset/IAssetTransfer.h"
#include "framework/asset/IAssetTypeFactory.h"
#include "framework/asset/IAssetUploadTransfer.h"
#include "framework/asset/NullAssetFactory.h"
#include "framework/asset/VirtualAssetTransfer.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "framework/diagnostics/ScopedProfileBlock.h"
#include "platform/asset/AssetCache.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <boost/make_shared.hpp>

namespace
{
// Built-in suffixes of types that no factory needs to claim, in look-up order.
const struct
{
    // The dot is part of the match: "notes.txt" is claimed by ".txt", a file named just "txt" is
    // not. Since the whole ending must match, ".doc" does not claim "a.docx".
    const char* suffix;
    const char* type;
} builtInSuffixes[] = {{".qml", "QML"},      {".qmlzip", "QML"},    {".pdf", "PdfAsset"},  {".odt", "DocAsset"},
                       {".doc", "DocAsset"}, {".rtf", "DocAsset"},  {".txt", "DocAsset"},  {".docx", "DocAsset"},
                       {".docm", "DocAsset"}, {".ods", "DocAsset"}, {".xls", "DocAsset"},  {".odp", "DocAsset"},
                       {".ppt", "DocAsset"}, {".odg", "DocAsset"}};

// True when file ends with one of the suffixes, letter case ignored (empty suffixes claim nothing).
bool EndsWithAny(const QString& file, const QStringList& suffixes)
{
    // An empty suffix has to be skipped explicitly, because every string ends with the empty one.
    for (const QString& suffix : suffixes)
        if (!suffix.isEmpty() && file.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    return false;
}

// The process-wide counter of temporary file names; never reset.
u32 temporaryFileCounter = 1;

// An absolute URL path without its ".", ".." and empty segments, as QDir::cleanPath leaves a
// path, except that ".." at the root stays there (RFC 3986, 5.2.4) instead of climbing higher.
QString WithoutDotSegments(const QString& path)
{
    // Works as a stack of kept segments. "/a/b/../../../c" pushes a and b, removes both, ignores
    // the third ".." and ends as "/c". A trailing slash is lost, and a path with nothing left
    // becomes "/".
    QStringList kept;
    for (const QString& segment : path.split('/', Qt::SkipEmptyParts))
    {
        if (segment == QLatin1String(".."))
        {
            if (!kept.isEmpty())
                kept.removeLast();
        }
        else if (segment != QLatin1String("."))
            kept << segment;
    }
    return "/" + kept.join('/');
}
} // namespace

AssetAPI::AssetAPI(Framework* owner, bool isHeadless) :
    framework(owner),
    headless(isHeadless)
{
    RegisterHostAssetMachinery();
}

AssetAPI::~AssetAPI() = default;

// Returns the full name under which an asset is registered and requested. An empty reference gives
// an empty string, an already registered name comes back untouched, and the rest depends on the
// kind of reference. The context matters only for relative paths.
QString AssetAPI::ResolveAssetRef(QString context, QString ref) const
{
    if (ref.trimmed().isEmpty())
        return QString();
    context = context.trimmed();
    // A name that already denotes an asset is not reinterpreted.
    if (assets.find(ref) != assets.end())
        return ref;

    QString namedStorage;
    QString pathWithSubAsset;
    QString fullRef;
    const RefKind kind =
        ParseAssetRef(ref, nullptr, &namedStorage, nullptr, &pathWithSubAsset, nullptr, nullptr, nullptr, nullptr, &fullRef);
    // From here on the parsed full form is used, also where no storage is found and the reference
    // is handed back.
    ref = fullRef;
    switch (kind)
    {
    case NamedStorage:
    {
        AssetStoragePtr storage = GetAssetStorageByName(namedStorage);
        // A storage name that nobody knows is not an error here; the reference is returned, and a
        // later provider look-up fails on it.
        return storage ? storage->FullRefForName(pathWithSubAsset) : ref;
    }
    case RelativePath:
        // Without a context a relative path belongs to the default storage. With no storage at all
        // it stays relative.
        if (context.isEmpty())
        {
            AssetStoragePtr storage = GetDefaultAssetStorage();
            return storage ? storage->FullRefForName(ref) : ref;
        }
        return ResolveRelativeToContext(context, ref, pathWithSubAsset);
    // These kinds are already absolute, so neither context nor storage changes them.
    case LocalPath:
    case LocalUrl:
    case ExternalUrl:
        break;
    }
    return ref;
}

// Places a relative reference beside its context: in the same folder of the bundle for a
// sub-asset, within the same host for a URL, and in the same directory or storage otherwise. The
// directory is joined to the path without a separator, so it must bring its own trailing slash.
QString AssetAPI::ResolveRelativeToContext(const QString& context, const QString& ref,
                                           const QString& pathWithSubAsset) const
{
    QString protocol;
    QString namedStorage;
    QString directory;
    QString subAssetName;
    QString fullRefNoSubAsset;
    const RefKind contextKind = ParseAssetRef(context, &protocol, &namedStorage, nullptr, nullptr, nullptr, &directory,
                                              nullptr, &subAssetName, nullptr, &fullRefNoSubAsset);
    // A relative context offers no base to build on, so the reference is returned unresolved after
    // the error is logged.
    if (contextKind == RelativePath)
    {
        LogError("Asset ref context \"" + directory + "\" is a relative path and cannot be used as a context for lookup for ref \"" +
                 ref + "\"!");
        return ref;
    }
    // Inside a bundle: next to the context's own sub-asset.
    if (!subAssetName.isEmpty())
    {
        // Keeps the folder with its slash. From the context sub-asset "models/a.mesh", the
        // reference "b.png" becomes the bundle's reference plus "#models/b.png"; from "a.mesh" the
        // folder is empty and the result ends in "#b.png".
        const int slash = subAssetName.lastIndexOf('/');
        const QString subDirectory = slash >= 0 ? subAssetName.left(slash + 1) : QString();
        return fullRefNoSubAsset + "#" + subDirectory + pathWithSubAsset;
    }
    if (contextKind == ExternalUrl)
    {
        // A URL's path is resolved within itself: its ".." segments never climb into the host.
        const int pathStart = directory.indexOf('/');
        // The directory of a URL begins with the host. For "host/a/" the authority is "host" and
        // the path "/a/", so "../t.png" is cleaned from "/a/../t.png" to "/t.png" and the host
        // stays in place. With no slash the whole directory is the host and the path is the root.
        const QString authority = pathStart < 0 ? directory : directory.left(pathStart);
        const QString path = pathStart < 0 ? QStringLiteral("/") : directory.mid(pathStart);
        return (protocol.isEmpty() ? QStringLiteral("http") : protocol) + "://" + authority +
               WithoutDotSegments(path + pathWithSubAsset);
    }
    // The prefix is added after cleaning, because QDir::cleanPath would squeeze the double slash
    // of "://" into one.
    QString base;
    if (!namedStorage.isEmpty())
        base = namedStorage + ":";
    else if (!protocol.isEmpty())
        base = protocol + "://";
    return base + QDir::cleanPath(directory + pathWithSubAsset);
}

// Picks the provider by the kind of reference first, and asks the registered providers in order
// only when that does not settle it. Returns null when none accepts the reference.
AssetProviderPtr AssetAPI::GetProviderForAssetRef(QString assetRef, QString assetType) const
{
    ScopedProfileBlock profile("AssetAPI_GetProviderForAssetRef");
    assetRef = assetRef.trimmed();
    assetType = assetType.trimmed();
    // The providers are asked with a type as well, so a missing one is derived from the file name.
    if (assetType.isEmpty())
        assetType = GetResourceTypeFromAssetRef(assetRef.toLower());

    QString namedStorage;
    const RefKind kind = ParseAssetRef(assetRef, nullptr, &namedStorage);
    // The default storage's provider has the first say on relative paths. When there is no such
    // storage or its provider is gone, the general search below still runs.
    if (kind == RelativePath)
    {
        AssetStoragePtr storage = GetDefaultAssetStorage();
        if (AssetProviderPtr provider = storage ? storage->provider.lock() : AssetProviderPtr())
            return provider;
    }
    else if (kind == NamedStorage)
    {
        // No other provider is asked for a named-storage reference.
        AssetStoragePtr storage = GetAssetStorageByName(namedStorage);
        // The storage refers to its provider weakly, so the result is also null when the provider
        // no longer exists.
        return storage ? storage->provider.lock() : AssetProviderPtr();
    }
    for (const AssetProviderPtr& provider : assetProviders)
        if (provider->CanHandleAssetRef(assetRef, assetType))
            return provider;
    return AssetProviderPtr();
}

// Decides by suffix alone, without looking at the data. Asset factories come first, then bundle
// factories, then the built-in table; the first match wins, so registration order settles suffixes
// claimed twice.
QString AssetAPI::GetResourceTypeFromAssetRef(QString assetRef) const
{
    QString filename;
    QString subAssetName;
    ParseAssetRef(assetRef, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &filename, &subAssetName);
    // A sub-asset's type follows its own name.
    const QString file = (subAssetName.isEmpty() ? filename : subAssetName).trimmed();

    // The "Binary" factory is passed over so that it cannot claim a suffix before a more specific
    // type; that type is the fallback at the end anyway.
    for (const AssetTypeFactoryPtr& factory : assetTypeFactories)
        if (factory->Type() != "Binary" && EndsWithAny(file, factory->FileExtensions()))
            return factory->Type();
    for (const AssetBundleTypeFactoryPtr& factory : assetBundleTypeFactories)
        if (EndsWithAny(file, factory->FileExtensions()))
            return factory->Type();
    for (const auto& entry : builtInSuffixes)
        if (file.endsWith(QLatin1String(entry.suffix), Qt::CaseInsensitive))
            return entry.type;
    return "Binary";
}

// Collects the list anew on each call, in the order of the providers. GetDefaultAssetStorage
// relies on this order when it falls back to the first entry.
AssetStorageVector AssetAPI::GetAssetStorages() const
{
    AssetStorageVector storages;
    for (const AssetProviderPtr& provider : assetProviders)
    {
        const AssetStorageVector providerStorages = provider->Storages();
        storages.insert(storages.end(), providerStorages.begin(), providerStorages.end());
    }
    return storages;
}

// Letter case is ignored, so of two storages whose names differ only in case, the one listed first
// is found. Null when no name matches.
AssetStoragePtr AssetAPI::GetAssetStorageByName(QString name) const
{
    for (const AssetStoragePtr& storage : GetAssetStorages())
        if (storage->Name().compare(name, Qt::CaseInsensitive) == 0)
            return storage;
    return AssetStoragePtr();
}

// Falls back to the first storage of the first provider that has any, both when no default was set
// and when the chosen one has been destroyed. Null only when there are no storages.
AssetStoragePtr AssetAPI::GetDefaultAssetStorage() const
{
    if (AssetStoragePtr storage = defaultStorage.lock())
        return storage;
    const AssetStorageVector storages = GetAssetStorages();
    return storages.empty() ? AssetStoragePtr() : storages.front();
}

void AssetAPI::SetDefaultAssetStorage(AssetStoragePtr storage)
{
    // Held weakly: setting a default does not keep the storage alive, and setting null returns to
    // the fallback.
    defaultStorage = storage;
}

// Each provider decides for itself whether one of its storages covers the reference, and the first
// answer is taken. Null when none does.
AssetStoragePtr AssetAPI::GetStorageForAssetRef(QString ref) const
{
    ScopedProfileBlock profile("AssetAPI_GetStorageForAssetRef");
    for (const AssetProviderPtr& provider : assetProviders)
        if (AssetStoragePtr storage = provider->FindStorageForRef(ref))
            return storage;
    return AssetStoragePtr();
}

// Returns a transfer that may be shared with earlier callers, or null when the reference is empty,
// the type is handled by a NullAssetFactory, or no provider takes or starts the request. The order
// of the checks matters: a running transfer comes before a loaded asset, and both come before
// starting anything, so that one reference is not fetched twice at the same time.
AssetTransferPtr AssetAPI::RequestAsset(QString assetRef, QString assetType, bool forceTransfer)
{
    ScopedProfileBlock profile("AssetAPI_RequestAsset");
    // There is no context at this point, so a relative reference is looked for in the default
    // storage. The resolved form is the key for the maps below.
    assetRef = ResolveAssetRef("", assetRef);
    assetType = assetType.trimmed();
    if (assetRef.isEmpty())
        return AssetTransferPtr();

    QString subAssetName;
    QString fullRef;
    QString fullRefNoSubAsset;
    ParseAssetRef(assetRef, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &subAssetName, &fullRef,
                  &fullRefNoSubAsset);
    // A sub-asset is fetched through its bundle: from here on assetRef is the bundle's.
    const bool isSubAsset = !subAssetName.isEmpty();
    if (isSubAsset)
        assetRef = fullRefNoSubAsset;

    // Requests for a reference in transfer share that transfer.
    auto inProgress = currentTransfers.find(assetRef);
    if (inProgress != currentTransfers.end())
    {
        AssetTransferPtr transfer = inProgress->second;
        if (forceTransfer && dynamic_cast<VirtualAssetTransfer*>(transfer.get()))
        {
            LogError("AssetAPI::RequestAsset: Received forceTransfer for asset " + assetRef +
                     " while a virtual transfer is already going on");
            return transfer;
        }
        // A monitor exists once a sub-asset of this bundle has been requested, and it hands out
        // the transfers for the bundle's parts.
        auto monitorEntry = bundleMonitors.find(assetRef);
        AssetBundleMonitorPtr monitor = monitorEntry != bundleMonitors.end() ? monitorEntry->second : AssetBundleMonitorPtr();
        // A sub-asset requested while its bundle is fetched for another reason still gets its own transfer.
        if (!monitor && isSubAsset)
            monitor = GetOrCreateBundleMonitor(assetRef, transfer);
        if (monitor)
            return SubAssetTransfer(monitor, fullRef, transfer);
        if (assetType.isEmpty())
            assetType = GetResourceTypeFromAssetRef(fullRefNoSubAsset);
        // A different type only causes a warning; the shared transfer keeps the type of the first
        // request.
        if (!assetType.isEmpty() && !transfer->assetType.isEmpty() && assetType != transfer->assetType)
            LogWarning("AssetAPI::RequestAsset: Asset \"" + assetRef + "\" first requested by type " +
                       transfer->assetType + ", but now requested by type " + assetType + ".");
        return transfer;
    }

    AssetPtr existing;
    // Searched by the full reference, because assetRef may by now name the bundle and not the
    // sub-asset that was asked for.
    auto known = assets.find(fullRef);
    if (known != assets.end())
    {
        existing = known->second;
        if (!assetType.isEmpty() && assetType != existing->Type())
            LogWarning("AssetAPI::RequestAsset: Tried to request asset \"" + assetRef + "\" by type \"" + assetType +
                       "\". Asset by that name exists, but it is of type \"" + existing->Type() + "\"!");
        // The type of the existing object overrides the requested one, since new data is loaded
        // into that same object.
        assetType = existing->Type();
        // A loaded asset needs no fetch. The virtual transfer is filled from the asset and only
        // queued here, not completed. With forceTransfer the asset is fetched again although it is
        // loaded.
        if (existing->IsLoaded() && !forceTransfer)
        {
            AssetTransferPtr transfer = boost::make_shared<VirtualAssetTransfer>();
            transfer->asset = existing;
            // The delivered asset's own reference, also for a sub-asset.
            transfer->source.ref = isSubAsset ? fullRef : assetRef;
            transfer->assetType = assetType;
            transfer->provider = existing->GetAssetProvider();
            transfer->storage = existing->GetAssetStorage();
            transfer->diskSourceType = existing->DiskSourceType();
            readyTransfers.push_back(transfer);
            return transfer;
        }
    }
    else
    {
        if (assetType.isEmpty())
            assetType = GetResourceTypeFromAssetRef(fullRefNoSubAsset);
        // A type with no factory at all gets past this test, because the cast of a null pointer is
        // null; only a registered NullAssetFactory ends the request.
        if (dynamic_cast<NullAssetFactory*>(GetAssetTypeFactory(assetType).get()))
            return AssetTransferPtr();
    }

    if (isSubAsset)
    {
        // The earlier look-up used the bundle's reference, so a transfer recorded under the
        // sub-asset's own name has to be looked for separately.
        auto subInProgress = currentTransfers.find(fullRef);
        if (subInProgress != currentTransfers.end())
            return subInProgress->second;
        // The bundle is already known, so nothing is fetched. The request is queued together with
        // the bundle's reference, and a second request for the same part gets the transfer already
        // in the queue.
        if (assetBundles.find(assetRef) != assetBundles.end())
        {
            for (const auto& queued : readySubAssetTransfers)
                if (queued.second && queued.second->source.ref == fullRef)
                    return queued.second;
            AssetTransferPtr transfer = boost::make_shared<VirtualAssetTransfer>();
            transfer->asset = existing;
            transfer->source.ref = fullRef;
            readySubAssetTransfers.emplace_back(assetRef, transfer);
            return transfer;
        }
        // The bundle has to be fetched, as its own type.
        assetType = GetResourceTypeFromAssetRef(fullRefNoSubAsset);
    }

    // An upload of the same asset goes first. The caller receives a plain transfer as a
    // placeholder, and the request is stored under the reference for later.
    if (uploadTransfers.find(assetRef) != uploadTransfers.end())
    {
        LogDebug("The download of asset \"" + assetRef +
                 "\" needs to wait, since the same asset is being uploaded at the moment.");
        AssetTransferPtr parked = boost::make_shared<IAssetTransfer>();
        // A replaced record's transfer still ends: it takes the outcome of the new one.
        auto replaced = downloadsWaitingForUpload.find(assetRef);
        if (replaced != downloadsWaitingForUpload.end())
            ForwardOutcome(parked, replaced->second.transfer);
        // There is one record per reference, so this overwrites an earlier one; that is why its
        // transfer had to be linked to the new one above.
        downloadsWaitingForUpload[assetRef] = PendingDownload{assetRef, assetType, parked};
        return parked;
    }

    // The type passed on is the bundle's when a sub-asset was requested, as the bundle is what
    // gets fetched.
    AssetProviderPtr provider = GetProviderForAssetRef(assetRef, assetType);
    if (!provider)
    {
        LogError("AssetAPI::RequestAsset: Failed to find a provider for asset \"" + assetRef + "\", type: \"" +
                 assetType + "\"");
        return AssetTransferPtr();
    }
    AssetTransferPtr transfer = provider->StartTransfer(assetRef, assetType);
    if (!transfer)
    {
        LogError("AssetAPI::RequestAsset: Failed to request asset \"" + assetRef + "\", type: \"" + assetType + "\"");
        return AssetTransferPtr();
    }
    // The bundle's data must never be loaded into a sub-asset's object.
    transfer->asset = isSubAsset ? AssetPtr() : existing;
    // Set before the sub-asset's transfer is made, which copies the provider from this one.
    transfer->provider = provider;
    // Recorded only after a successful start. From now on, requests for the same reference join
    // this transfer.
    currentTransfers[assetRef] = transfer;
    if (!isSubAsset)
        return transfer;

    AssetBundleMonitorPtr monitor = GetOrCreateBundleMonitor(assetRef, transfer);
    if (!monitor)
    {
        LogError("AssetAPI::RequestAsset: Failed to get or create asset bundle: " + assetRef);
        return AssetTransferPtr();
    }
    return SubAssetTransfer(monitor, fullRef, transfer);
}

AssetTransferPtr AssetAPI::RequestAsset(const AssetReference& ref, bool forceTransfer)
{
    return RequestAsset(ref.ref, ref.type, forceTransfer);
}

// Keeps one monitor per bundle reference. An existing one is returned and the given transfer
// ignored; a new one can only be made with a transfer to watch, so without it the result is null.
AssetBundleMonitorPtr AssetAPI::GetOrCreateBundleMonitor(const QString& bundleRef, AssetTransferPtr bundleTransfer)
{
    auto found = bundleMonitors.find(bundleRef);
    if (found != bundleMonitors.end() && found->second)
        return found->second;
    if (!bundleTransfer)
        return AssetBundleMonitorPtr();
    AssetBundleMonitorPtr monitor = boost::make_shared<AssetBundleMonitor>(this, bundleTransfer);
    bundleMonitors[bundleRef] = monitor;
    return monitor;
}

// Gives all requests for the same part of a bundle one shared transfer. A new one takes over the
// bundle transfer's provider and storage as they are at this moment, and is registered with the
// monitor before it is returned.
AssetTransferPtr AssetAPI::SubAssetTransfer(const AssetBundleMonitorPtr& monitor, const QString& fullRef,
                                            const AssetTransferPtr& bundleTransfer) const
{
    AssetTransferPtr transfer = monitor->FindSubTransfer(fullRef);
    if (transfer)
        return transfer;
    transfer = boost::make_shared<VirtualAssetTransfer>();
    transfer->source.ref = fullRef;
    // The full reference includes the part's name, so the type is that of the part and not of the
    // bundle.
    transfer->assetType = GetResourceTypeFromAssetRef(fullRef);
    transfer->provider = bundleTransfer->provider;
    transfer->storage = bundleTransfer->storage;
    monitor->AddSubTransfer(transfer);
    return transfer;
}

// Compares type names without regard to letter case and returns the first match, or null when the
// type is not registered.
AssetTypeFactoryPtr AssetAPI::GetAssetTypeFactory(QString typeName) const
{
    ScopedProfileBlock profile("AssetAPI_GetAssetTypeFactory");
    const QString wanted = typeName.toLower();
    for (const AssetTypeFactoryPtr& factory : assetTypeFactories)
        if (factory->Type().toLower() == wanted)
            return factory;
    return AssetTypeFactoryPtr();
}

AssetPtr AssetAPI::CreateNewAsset(QString type, QString name)
{
    // With no storage given, provider and storage are looked up from the name.
    return CreateNewAsset(type, name, AssetStoragePtr());
}

// Makes an empty asset through its type's factory, gives it provider and storage, registers it and
// then announces it. Returns null for an empty name, an unregistered type, a type with a
// NullAssetFactory, or a factory that makes nothing; the registry is unchanged in all these cases.
AssetPtr AssetAPI::CreateNewAsset(QString type, QString name, AssetStoragePtr storage)
{
    ScopedProfileBlock profile("AssetAPI_CreateNewAsset");
    type = type.trimmed();
    name = name.trimmed();
    if (name.isEmpty())
    {
        LogError("AssetAPI:CreateNewAsset: Trying to create an asset with name=\"\"!");
        return AssetPtr();
    }
    AssetTypeFactoryPtr factory = GetAssetTypeFactory(type);
    if (!factory)
    {
        LogDebug("AssetAPI:CreateNewAsset: Cannot create asset of type \"" + type + "\", name: \"" + name +
                 "\". No type factory registered for the type!");
        return AssetPtr();
    }
    // Such a type is left out on purpose, so this ends without a log message.
    if (dynamic_cast<NullAssetFactory*>(factory.get()))
        return AssetPtr();
    AssetPtr asset = factory->CreateEmptyAsset(this, name);
    if (!asset)
    {
        LogError("AssetAPI:CreateNewAsset: IAssetTypeFactory::CreateEmptyAsset(type \"" + type + "\", name: \"" + name +
                 "\") failed to create asset!");
        return AssetPtr();
    }
    // A given storage determines the provider too, so the two always belong together. Otherwise
    // each is found from the name, and either may be null.
    if (storage)
    {
        asset->SetAssetProvider(storage->provider.lock());
        asset->SetAssetStorage(storage);
    }
    else
    {
        asset->SetAssetProvider(GetProviderForAssetRef(name, type));
        asset->SetAssetStorage(GetStorageForAssetRef(name));
    }
    // An asset already registered under this name is replaced without a signal; its object lives
    // on while others hold it. Registration comes before the signal, so that handlers can already
    // find the new asset by name.
    assets[name] = asset;
    {
        // The inner scope limits this profile block to the time spent in the signal's handlers.
        ScopedProfileBlock emitProfile("AssetAPI_CreateNewAsset_emit_AssetCreated");
        emit AssetCreated(asset);
    }
    return asset;
}

// Tries the name exactly as given, then resolved without a context, so a relative name finds the
// asset of the default storage. It never starts a transfer; an unknown name gives null.
AssetPtr AssetAPI::GetAsset(QString assetRef) const
{
    auto found = assets.find(assetRef);
    if (found == assets.end())
        found = assets.find(ResolveAssetRef("", assetRef));
    return found != assets.end() ? found->second : AssetPtr();
}

void AssetAPI::ForgetAsset(QString assetRef, bool removeDiskSource)
{
    // A reference that no asset matches is ignored silently.
    if (AssetPtr asset = GetAsset(assetRef))
        ForgetAsset(asset, removeDiskSource);
}

// Announces the removal, drops the cached file if asked, unloads the asset and takes it out of the
// registry. The pointer is taken by value, so the object survives the erasing of its registry
// entry until this method ends.
void AssetAPI::ForgetAsset(AssetPtr asset, bool removeDiskSource)
{
    if (!asset)
        return;
    // Emitted before anything is changed, so that handlers still find the asset loaded and
    // registered.
    emit AssetAboutToBeRemoved(asset);
    if (removeDiskSource && !asset->DiskSource().isEmpty())
    {
        emit DiskSourceAboutToBeRemoved(asset);
        // The watch ends before the file is deleted, so the deletion is not reported as a change
        // of the source.
        if (diskSourceWatcher)
            diskSourceWatcher->removePath(asset->DiskSource());
        // Only the cached copy goes; a disk source elsewhere is the user's file and stays.
        if (assetCache)
            assetCache->DeleteAsset(asset->Name());
        // With the path cleared, the asset no longer points to a deleted file, and the second
        // removal from the watcher below is skipped.
        asset->SetDiskSource("");
    }
    // Happens before the registry check, so an object that is no longer registered is still
    // unloaded.
    asset->Unload();

    // An older object of a replaced name must not unregister the asset that replaced it.
    auto found = assets.find(asset->Name());
    if (found == assets.end() || found->second != asset)
    {
        LogError("AssetAPI::ForgetAsset called on asset \"" + asset->Name() + "\", which does not exist in AssetAPI!");
        return;
    }
    // Reached with a path only when the disk source was kept: the file stays, but a forgotten
    // asset is no longer watched.
    if (diskSourceWatcher && !asset->DiskSource().isEmpty())
        diskSourceWatcher->removePath(asset->DiskSource());
    assets.erase(found);
}

// Finds a free name but does not create the file. The counter moves on with each attempt, so two
// calls in a row return different names even if the first file was never written.
QString AssetAPI::GenerateTemporaryNonexistingAssetFilename(QString filename) const
{
    // The cache directory is preferred and created if needed; without a cache the user data
    // directory is used, which must already exist.
    const QDir directory(assetCache ? assetCache->CacheDirectory() : UserDataDirectory());
    if (assetCache)
        assetCache->MakeDirectory();
    if (!directory.path().isEmpty() && directory.exists())
    {
        // Always fully replaced (not only sanitised), so that no outside name can lead out of the directory.
        const QString suffix = "_" + AssetRefToFileName(filename.trimmed());
        for (int attempt = 0; attempt < 10000; ++attempt)
        {
            // With the counter at 7 the name begins with "temporary_7_". If that is taken, the
            // next attempt uses 8.
            const QString candidate = directory.absoluteFilePath("temporary_" + QString::number(temporaryFileCounter++) + suffix);
            // Asked link first: the one lstat that finds nothing also answers that nothing exists.
            const QFileInfo info(candidate);
            // Both questions are needed: exists() follows links, so a link whose target is missing
            // would pass as a free name.
            if (!info.isSymLink() && !info.exists())
                return candidate;
        }
    }
    // Reached when the directory is missing as well as when 10,000 names in a row were taken.
    // Callers get an exception, never an empty name.
    throw Exception("GenerateTemporaryNonexistingAssetFilename failed!");
}
