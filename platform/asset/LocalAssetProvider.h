#pragma once

#include "framework/asset/IAssetProvider.h"

#include <QString>
#include <boost/shared_ptr.hpp>
#include <vector>

class LocalAssetStorage;

// Serves files from the local disk: "local://" and "file://" references (looked up in the
// storage directories, or taken as they are when absolute) and absolute paths.
class LocalAssetProvider : public IAssetProvider
{
public:
    // assetApi: the asset system whose default storage and storage signal it serves (not owned).
    explicit LocalAssetProvider(AssetAPI* assetApi);
    ~LocalAssetProvider() override;

    // "Local".
    QString Name() const override { return "Local"; }
    // True for "local://" and "file://" references and absolute paths.
    bool CanHandleAssetRef(const QString& assetRef, const QString& assetType) const override;
    // A transfer whose diskSource is the file the reference names; reads nothing yet. Null
    // (with a warning) when the reference names no file any storage could hold.
    AssetTransferPtr StartTransfer(const QString& assetRef, const QString& assetType) override;
    // Fails the transfer as aborted while it is still in progress.
    bool AbortTransfer(IAssetTransfer* transfer) override;
    // The storages, in the order they were added.
    AssetStorageVector Storages() const override;
    // The storage whose directory holds the file of the reference, or null.
    AssetStoragePtr FindStorageForRef(const QString& ref) const override;

    // Adds a storage for an existing directory under a name not in use; the first storage made
    // becomes the asset system's default storage. Null (with an error) otherwise.
    AssetStoragePtr AddStorageDirectory(const QString& directory, const QString& name);

private:
    // The file that a local reference names, and the storage holding it (null for files outside
    // every storage); an empty path when it names none.
    QString FileForRef(const QString& ref, boost::shared_ptr<LocalAssetStorage>* storage) const;

    AssetAPI* assetApi;
    std::vector<boost::shared_ptr<LocalAssetStorage>> storages;
};
