/*
 * Maps local references to files on disk and hands out transfers that point straight at those
 * files. StartTransfer and FindStorageForRef both resolve through FileForRef, which tries the
 * storages in the order AddStorageDirectory appended them, so the earlier directory wins when two
 * hold the same relative name. A resolved path does not prove that the file exists: StartTransfer
 * accepts a missing file, while FindStorageForRef checks for it.
 */
#include "platform/asset/LocalAssetProvider.h"

#include "framework/asset/AssetAPI.h"
#include "framework/asset/IAssetTransfer.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "platform/asset/LocalAssetStorage.h"

#include <QDir>
#include <QFileInfo>
#include <boost/make_shared.hpp>

LocalAssetProvider::LocalAssetProvider(AssetAPI* owner) :
    assetApi(owner)
{
}

LocalAssetProvider::~LocalAssetProvider() = default;

bool LocalAssetProvider::CanHandleAssetRef(const QString& assetRef, const QString&) const
{
    const AssetAPI::RefKind kind = AssetAPI::ParseAssetRef(assetRef);
    return kind == AssetAPI::LocalPath || kind == AssetAPI::LocalUrl;
}

AssetTransferPtr LocalAssetProvider::StartTransfer(const QString& assetRef, const QString& assetType)
{
    boost::shared_ptr<LocalAssetStorage> storage;
    const QString file = FileForRef(assetRef, &storage);
    if (file.isEmpty())
    {
        LogWarning("LocalAssetProvider: Cannot serve asset \"" + assetRef +
                   "\": it names no file inside a storage directory.");
        return AssetTransferPtr();
    }
    AssetTransferPtr transfer = boost::make_shared<IAssetTransfer>();
    transfer->source.ref = assetRef.trimmed();
    transfer->assetType = assetType;
    transfer->diskSource = file;
    transfer->diskSourceType = IAsset::Original;
    // Null for an absolute path outside every storage; the transfer is made all the same.
    transfer->storage = storage;
    // Local files need no cached copy.
    transfer->cachingAllowed = false;
    return transfer;
}

bool LocalAssetProvider::AbortTransfer(IAssetTransfer* transfer)
{
    return assetApi && assetApi->AbortCurrentTransfer(transfer);
}

AssetStorageVector LocalAssetProvider::Storages() const
{
    return AssetStorageVector(storages.begin(), storages.end());
}

AssetStoragePtr LocalAssetProvider::FindStorageForRef(const QString& ref) const
{
    boost::shared_ptr<LocalAssetStorage> storage;
    const QString file = FileForRef(ref, &storage);
    // FileForRef also reports a storage for a missing file, so existence is tested here.
    return storage && QFileInfo(file).isFile() ? storage : AssetStoragePtr();
}

AssetStoragePtr LocalAssetProvider::AddStorageDirectory(const QString& directory, const QString& name)
{
    const QString storageName = name.trimmed();
    if (storageName.isEmpty() || !QFileInfo(directory).isDir())
    {
        LogError("LocalAssetProvider::AddStorageDirectory: Cannot add storage \"" + storageName + "\" for \"" +
                 directory + "\": it needs a name and an existing directory.");
        return AssetStoragePtr();
    }
    if (assetApi && assetApi->GetAssetStorageByName(storageName))
    {
        LogError("LocalAssetProvider::AddStorageDirectory: A storage named \"" + storageName + "\" exists already.");
        return AssetStoragePtr();
    }
    auto storage = boost::make_shared<LocalAssetStorage>(directory, storageName);
    // shared_from_this needs a shared pointer that already owns this provider, so no storage can
    // be added from its constructor.
    storage->provider = shared_from_this();
    storages.push_back(storage);
    if (assetApi)
    {
        // Tested after the push, so a size of 1 means that this is the first storage. The default
        // is set before the signal goes out.
        if (storages.size() == 1)
            assetApi->SetDefaultAssetStorage(storage);
        emit assetApi->AssetStorageAdded(storage);
    }
    return storage;
}

QString LocalAssetProvider::FileForRef(const QString& ref, boost::shared_ptr<LocalAssetStorage>* storage) const
{
    // Cleared first, so that the early returns leave the caller with no storage.
    storage->reset();
    QString path;
    const AssetAPI::RefKind kind = AssetAPI::ParseAssetRef(ref, nullptr, nullptr, nullptr, nullptr, &path);
    // No file name holds a null character.
    if ((kind != AssetAPI::LocalPath && kind != AssetAPI::LocalUrl) || path.contains(QChar(0)))
        return QString();

    // Such a path is returned whether or not a storage contains it. With one storage at
    // /data/assets, "/data/assets/a.png" reports that storage and "/tmp/a.png" reports none, yet
    // both give a file.
    if (kind == AssetAPI::LocalPath || QDir::isAbsolutePath(path))
    {
        const QString file = QDir::cleanPath(path);
        for (const auto& candidate : storages)
            if (candidate->Contains(file))
            {
                *storage = candidate;
                break;
            }
        return file;
    }

    // A storage-relative name: the first storage that has the file, else the first storage
    // that could hold it (so that a missing file is reported under its expected path).
    QString fallback;
    for (const auto& candidate : storages)
    {
        const QString file = candidate->FilePathForName(path);
        // A name refused by one storage may fit another: with /data/a and /data/b, "../b/x.png"
        // leads out of the first but resolves to /data/b/x.png in the second.
        if (file.isEmpty())
            continue;
        if (QFileInfo(file).isFile())
        {
            *storage = candidate;
            return file;
        }
        // Path and storage are recorded together and just once, so they stay a matching pair. A
        // later storage that has the file still replaces both by returning above.
        if (fallback.isEmpty())
        {
            fallback = file;
            *storage = candidate;
        }
    }
    return fallback;
}
