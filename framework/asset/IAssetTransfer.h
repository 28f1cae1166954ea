#pragma once

#include "framework/CoreTypes.h"
#include "framework/asset/AssetFwd.h"
#include "framework/asset/IAsset.h"
#include "framework/scene/AssetReference.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <boost/enable_shared_from_this.hpp>
#include <vector>

// One request for an asset. The asset system hands it out from RequestAsset and later
// ends it with exactly one of Succeeded or Failed, never inside the RequestAsset call.
// Always held by AssetTransferPtr.
class IAssetTransfer : public QObject, public boost::enable_shared_from_this<IAssetTransfer>
{
    Q_OBJECT

public:
    // All fields at their initial values: Original source type, caching allowed.
    IAssetTransfer();
    ~IAssetTransfer() override;

    // Emits Failed(this, reason).
    void EmitFailed(QString reason);

    // The asset delivered, or the existing asset that downloaded data is loaded into.
    AssetPtr asset;
    // The requested reference (source.ref).
    AssetReference source;
    // The asset type of the request.
    QString assetType;
    // Where the data comes from.
    IAsset::SourceType diskSourceType;
    // The provider that serves the transfer.
    AssetProviderWeakPtr provider;
    // The storage that holds the asset.
    AssetStorageWeakPtr storage;
    // The downloaded bytes; released once the asset has loaded from them.
    std::vector<u8> rawAssetData;
    // The file on disk that holds the data, when there is one.
    QString diskSource;
    // Whether the downloaded data may be written to the asset cache.
    bool cachingAllowed;

public slots:
    // Asks the provider to abort the transfer; false (with a warning) when the provider is gone,
    // otherwise the provider's answer.
    virtual bool Abort();
    // Stores both fields.
    void SetCachingBehavior(bool cachingAllowed, QString diskSource);
    // The file on disk that holds the data; may be empty.
    QString DiskSource() const { return diskSource; }
    // Where the data comes from.
    IAsset::SourceType DiskSourceType() const { return diskSourceType; }
    // Whether the data may be written to the asset cache.
    bool CachingAllowed() const { return cachingAllowed; }
    // The downloaded bytes; empty when there are none (also once the asset has loaded from them).
    QByteArray RawData() const;
    // source.ref.
    QString SourceUrl() const { return source.ref; }
    // The asset type of the request.
    QString AssetType() const { return assetType; }
    // The asset delivered (or to be filled); null until there is one.
    AssetPtr Asset() const { return asset; }

signals:
    // The data has arrived (before the asset is made from it).
    void Downloaded(IAssetTransfer* transfer);
    // The asset is ready.
    void Succeeded(AssetPtr asset);
    // The transfer ended without an asset, for the reason given.
    void Failed(IAssetTransfer* transfer, QString reason);
};
