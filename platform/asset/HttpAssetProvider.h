#pragma once

#include "framework/asset/IAssetProvider.h"
#include "platform/asset/HttpFetchRecord.h"
#include "platform/asset/HttpNetworkLibrary.h"
#include "platform/asset/HttpSettings.h"

#include <QObject>
#include <boost/weak_ptr.hpp>
#include <memory>
#include <vector>

class AssetAPI;
class HttpAssetTransfer;
class IHttpDownload;

// Serves "http://" and "https://" references from web servers. Each download goes into the
// asset cache before its asset loads, and the asset's disk source is that cache file. A cached
// copy is revalidated with its stored validators ("not modified" keeps it), and it is used, with
// a warning, when the server cannot be reached.
class HttpAssetProvider : public QObject, public IAssetProvider
{
    Q_OBJECT

public:
    // assetApi: the asset system whose cache holds the downloads (not owned); networkLibrary:
    // the file of the network library, loaded on the first download.
    explicit HttpAssetProvider(AssetAPI* assetApi, const QString& networkLibrary = HttpNetworkLibrary::DefaultFile());
    ~HttpAssetProvider() override;

    // "Http".
    QString Name() const override { return "Http"; }
    // True for "http://" and "https://" references (letter case ignored).
    bool CanHandleAssetRef(const QString& assetRef, const QString& assetType) const override;
    // A transfer whose download has started; null (with a warning) for a reference that is no
    // valid URL or lies on a server the settings' origins do not allow, or when the asset system
    // has no cache to download into; null (with an error)
    // when the network library cannot be loaded.
    AssetTransferPtr StartTransfer(const QString& assetRef, const QString& assetType) override;
    // Stops the download of a transfer still in progress (nothing is kept) and fails it as aborted.
    bool AbortTransfer(IAssetTransfer* transfer) override;
    // None: web servers are reached by full references only.
    AssetStorageVector Storages() const override { return AssetStorageVector(); }
    // Null: no storage holds a web reference.
    AssetStoragePtr FindStorageForRef(const QString&) const override { return AssetStoragePtr(); }

    // The limits and trust used for downloads started from now on.
    const HttpSettings& Settings() const { return settings; }
    // Replaces the limits and trust; downloads in progress keep theirs.
    void SetSettings(const HttpSettings& newSettings);
    // Replaces only the servers downloads may reach (the connections stay open).
    void SetOrigins(const HttpOriginPolicy& origins) { settings.origins = origins; }
    // Every transfer that ended with data, in the order they ended.
    const std::vector<HttpFetchRecord>& Fetches() const { return fetches; }

signals:
    // Body bytes received so far for a transfer, and the size its server announced (-1 when unknown).
    void TransferProgress(QString assetRef, qint64 received, qint64 total);

private:
    // Settles the transfer from the way its download ended.
    void OnDownloadEnded(const boost::weak_ptr<HttpAssetTransfer>& weakTransfer, IHttpDownload* download);
    // Ends the transfer with its cached copy and records how it was served.
    void UseCachedCopy(HttpAssetTransfer& transfer, HttpFetchRecord::Origin origin);
    AssetAPI* assetApi;
    // Loaded on first use: Qt's network module costs every process start a few milliseconds
    // of linking, and making its access manager loads the bearer plugins and D-Bus.
    HttpNetworkLibrary network;
    HttpSettings settings;
    std::vector<HttpFetchRecord> fetches;
};
