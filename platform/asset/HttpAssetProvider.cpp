/*
 * Serves http and https references by downloading them into the asset cache and completing their
 * transfers with the cached file's path. StartTransfer refuses what it may not or cannot fetch,
 * then starts a download whose Ended signal leads to OnDownloadEnded, where the outcome picks the
 * new copy, the old copy or a failure. The asset itself is created later, by AssetAPI::Update,
 * once the transfer is no longer in progress. References keep their login for the request and the
 * cache lookup, while texts for logs and errors use the form without it.
 */
#include "platform/asset/HttpAssetProvider.h"

#include "framework/asset/AssetAPI.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "platform/asset/AssetCache.h"
#include "platform/asset/HttpAssetTransfer.h"
#include "platform/asset/IHttpDownload.h"
#include "platform/host/TextWithoutCredentials.h"

#include <QFileInfo>
#include <QUrl>
#include <boost/make_shared.hpp>

namespace
{
bool IsWebUrl(const QString& ref)
{
    return ref.startsWith("http://", Qt::CaseInsensitive) || ref.startsWith("https://", Qt::CaseInsensitive);
}
} // namespace

HttpAssetProvider::HttpAssetProvider(AssetAPI* owner, const QString& networkLibrary) :
    assetApi(owner),
    network(networkLibrary)
{
}

HttpAssetProvider::~HttpAssetProvider() = default;

void HttpAssetProvider::SetSettings(const HttpSettings& newSettings)
{
    settings = newSettings;
    // Qt keeps idle connections with the trust they were opened under; new trust needs new ones.
    if (IHttpDownloader* downloader = network.LoadedDownloader())
        downloader->ClearConnections();
}

bool HttpAssetProvider::CanHandleAssetRef(const QString& assetRef, const QString&) const
{
    return IsWebUrl(assetRef.trimmed());
}

AssetTransferPtr HttpAssetProvider::StartTransfer(const QString& assetRef, const QString& assetType)
{
    const QString ref = assetRef.trimmed();
    const QString shown = TextWithoutCredentials(ref);
    const QUrl url(ref);
    AssetCache* cache = assetApi ? assetApi->GetAssetCache() : nullptr;
    if (!IsWebUrl(ref) || !url.isValid() || url.host().isEmpty())
    {
        LogWarning("HttpAssetProvider: Cannot download \"" + shown + "\": it is not a valid http or https URL.");
        return AssetTransferPtr();
    }
    // Tested before the cache is consulted, so a copy already on disk does not make a refused
    // server's file available.
    if (!settings.origins.Allows(url))
    {
        LogWarning("HttpAssetProvider: Not downloading \"" + shown + "\": it is not on the model's server " +
                   settings.origins.Home() + " (the option --allow-host " + HttpOriginPolicy::HostAndPort(url) +
                   " allows it).");
        return AssetTransferPtr();
    }
    if (!cache)
    {
        LogWarning("HttpAssetProvider: Cannot download \"" + shown + "\": the host has no asset cache to keep it in.");
        return AssetTransferPtr();
    }
    // When it cannot be made, the download says so as it fails to write there.
    cache->MakeDirectory();
    IHttpDownloader* downloader = network.Downloader();
    if (!downloader)
    {
        LogError("HttpAssetProvider: Cannot download \"" + shown + "\": " + network.LoadError() + ".");
        return AssetTransferPtr();
    }

    auto transfer = boost::make_shared<HttpAssetTransfer>();
    transfer->source.ref = ref;
    // Without this check a server could answer "not modified" for a file that is no longer on
    // disk, leaving nothing to load.
    transfer->assetType = assetType;
    // Validators are sent only for a copy that is still there to be confirmed.
    const CacheValidators cached = cache->Contains(ref) ? cache->Validators(ref) : CacheValidators();
    // The download is made a child of the transfer, which is how AbortTransfer finds it.
    IHttpDownload* download = downloader->StartDownload(url, cache->CacheFilePath(ref), cached, settings, transfer.get());
    // Weak, because the connection belongs to the download and the download to the transfer: a
    // shared pointer here would let the transfer keep itself alive.
    const boost::weak_ptr<HttpAssetTransfer> weakTransfer = transfer;
    connect(download, &IHttpDownload::Ended, this,
            [this, weakTransfer, download]() { OnDownloadEnded(weakTransfer, download); });
    connect(download, &IHttpDownload::Progress, this,
            [this, ref](qint64 received, qint64 total) { emit TransferProgress(ref, received, total); });
    LogDebug("HttpAssetProvider: Requesting " + shown + (cached.IsEmpty() ? QString() : " (revalidating the cached copy)"));
    return transfer;
}

bool HttpAssetProvider::AbortTransfer(IAssetTransfer* transfer)
{
    auto* http = dynamic_cast<HttpAssetTransfer*>(transfer);
    if (!http || !http->InProgress() || !assetApi)
        return false;
    // Deleted first, so that its Ended signal can no longer arrive for a transfer that has been
    // aborted. AbortCurrentTransfer then takes the transfer off the list and emits Failed.
    delete http->findChild<IHttpDownload*>();
    http->Fail("Transfer of asset \"" + TextWithoutCredentials(http->source.ref) + "\" was aborted.");
    return assetApi->AbortCurrentTransfer(transfer);
}

void HttpAssetProvider::OnDownloadEnded(const boost::weak_ptr<HttpAssetTransfer>& weakTransfer, IHttpDownload* download)
{
    // Deferred because this runs inside the download's own signal, and placed before the early
    // return so that an unwanted download is released too.
    download->deleteLater();
    boost::shared_ptr<HttpAssetTransfer> transfer = weakTransfer.lock();
    AssetCache* cache = assetApi ? assetApi->GetAssetCache() : nullptr;
    // The transfer may have been dropped or ended while the download ran, or the host may have
    // removed its cache; the result is then ignored.
    if (!transfer || !transfer->InProgress() || !cache)
        return;
    const QString ref = transfer->source.ref;
    const QString shown = TextWithoutCredentials(ref);
    // Qt's own error texts quote the URL they fetched, login and all.
    const QString reason = TextWithoutCredentials(download->Reason());
    switch (download->GetOutcome())
    {
    case IHttpDownload::Saved:
        // A failure to store them is not fatal: the file is used now and fetched in full next
        // time.
        cache->StoreValidators(ref, download->Validators());
        UseCachedCopy(*transfer, HttpFetchRecord::Downloaded);
        return;
    case IHttpDownload::NotModified:
        // Looked up again, since the copy that was there when the request started may have been
        // deleted meanwhile.
        if (cache->Contains(ref))
        {
            UseCachedCopy(*transfer, HttpFetchRecord::NotModified);
            return;
        }
        transfer->Fail("Cannot download \"" + shown + "\": the server answered 304 Not Modified, but the cached copy is gone.");
        return;
    // An old copy stands in when the server cannot be reached, but not for the Failed outcome,
    // which goes on to the error below.
    case IHttpDownload::Unreachable:
        if (cache->Contains(ref))
        {
            LogWarning("HttpAssetProvider: Cannot reach the server of \"" + shown + "\" (" + reason +
                       "); using the cached copy.");
            UseCachedCopy(*transfer, HttpFetchRecord::CachedOffline);
            return;
        }
        break;
    case IHttpDownload::Running:
    case IHttpDownload::Failed:
        break;
    }
    transfer->Fail("Cannot download \"" + shown + "\": " + reason + ".");
}

void HttpAssetProvider::UseCachedCopy(HttpAssetTransfer& transfer, HttpFetchRecord::Origin origin)
{
    // The same reference gives the same path that StartTransfer handed to the download.
    const QString file = assetApi->GetAssetCache()->CacheFilePath(transfer.source.ref);
    HttpFetchRecord record;
    record.assetRef = transfer.source.ref;
    record.origin = origin;
    // The size of the file on disk, also for a copy that was confirmed or used offline, so it is
    // not a count of bytes received.
    record.bytes = QFileInfo(file).size();
    fetches.push_back(record);
    LogDebug(QString("HttpAssetProvider: %1 %2 (%3 bytes)")
                 .arg(origin == HttpFetchRecord::Downloaded ? QStringLiteral("Downloaded") : QStringLiteral("Using the cached copy of"),
                      TextWithoutCredentials(record.assetRef), QString::number(record.bytes)));
    transfer.Complete(file);
}
