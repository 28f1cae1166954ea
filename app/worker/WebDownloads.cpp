/*
 * Carries the command line's download options into the asset system and tells what came over the
 * network. Configure has to succeed first: it sets the provider pointer that ServeModel and
 * SummaryLines test before doing anything, and connects the progress signal. ServeModel then sets,
 * for one model at a time, which servers may be reached, using the hosts that Configure kept.
 */
#include "app/worker/WebDownloads.h"

#include "app/batch/CommandLineOptions.h"
#include "framework/asset/AssetAPI.h"
#include "platform/asset/AssetCache.h"
#include "platform/asset/HttpAssetProvider.h"
#include "platform/asset/HttpOriginPolicy.h"
#include "platform/host/TextWithoutCredentials.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace
{
QString Describe(const HttpFetchRecord& fetch)
{
    const QString size = QStringLiteral("(%1 bytes)").arg(fetch.bytes);
    const QString ref = TextWithoutCredentials(fetch.assetRef);
    switch (fetch.origin)
    {
    case HttpFetchRecord::Downloaded:
        return QStringLiteral("downloaded %1 %2").arg(ref, size);
    case HttpFetchRecord::NotModified:
        return QStringLiteral("from the cache (not modified on the server): %1 %2").arg(ref, size);
    case HttpFetchRecord::CachedOffline:
        return QStringLiteral("from the cache (the server was unreachable): %1 %2").arg(ref, size);
    }
    return QString();
}
} // namespace

WebDownloads::WebDownloads() :
    provider(nullptr)
{
}

bool WebDownloads::Configure(AssetAPI* assetApi, const CommandLineOptions& options)
{
    // Done before the provider is looked up, so that the cache folder applies even when there is
    // no HTTP provider.
    if (!options.cacheFolder.isEmpty() && !UseCacheFolder(assetApi, options.cacheFolder))
        return false;
    auto http = assetApi->GetAssetProvider<HttpAssetProvider>();
    if (!http)
        return true; // nothing downloads, so nothing is to be set
    // Starts from the settings in force, so that those no option covers keep their values. The
    // provider gets the result only once the options have passed.
    HttpSettings settings = http->Settings();
    if (!ApplyOptions(options, settings))
        return false;
    provider = http.get();
    provider->SetSettings(settings);
    allowedHosts = options.allowedHosts;
    connect(provider, &HttpAssetProvider::TransferProgress, this, &WebDownloads::OnProgress);
    return true;
}

bool WebDownloads::UseCacheFolder(AssetAPI* assetApi, const QString& folder)
{
    assetApi->SetAssetCache(std::make_unique<AssetCache>(folder));
    // Success is judged by the folder being there once the cache is made; on failure the new cache
    // has already replaced the old one.
    if (QFileInfo(assetApi->GetAssetCache()->CacheDirectory()).isDir())
        return true;
    error = QStringLiteral("cannot use the cache folder %1").arg(QDir::toNativeSeparators(folder));
    return false;
}

bool WebDownloads::ApplyOptions(const CommandLineOptions& options, HttpSettings& settings)
{
    settings.maxBytes = options.maxDownloadBytes;
    // Capped because casting a double beyond the range of int is undefined: 30 seconds gives
    // 30000, while 3000000 seconds would be 3000000000 and becomes 2147483647.
    const double milliseconds = std::min(options.networkTimeoutSeconds * 1000.0, double(std::numeric_limits<int>::max()));
    settings.connectTimeoutMs = settings.inactivityTimeoutMs = static_cast<int>(milliseconds);
    if (options.caFile.isEmpty())
        return true;
    // The certificates themselves are read by the network library, once something downloads.
    const QString shown = QDir::toNativeSeparators(options.caFile);
    QFile file(options.caFile);
    if (!QFileInfo(options.caFile).isFile())
        error = QStringLiteral("--ca-file %1: %2").arg(shown, QFileInfo::exists(options.caFile) ? "not a file" : "no such file");
    else if (!file.open(QIODevice::ReadOnly))
        error = QStringLiteral("--ca-file %1 cannot be read: %2").arg(shown, file.errorString());
    else if (const QByteArray pem = file.readAll(); pem.contains("-----BEGIN CERTIFICATE-----"))
        settings.extraCaCertificates = pem;
    else
        error = QStringLiteral("--ca-file %1 holds no PEM certificate").arg(shown);
    // The failing branches above leave their reason in error, so an empty one means that the file
    // was accepted.
    return error.isEmpty();
}

void WebDownloads::ServeModel(const QString& modelRef)
{
    if (!provider)
        return;
    // A local model's own choices stand; a remote one's stay on its server.
    const QUrl url(modelRef);
    // A reference the provider does not handle, or one that is not a valid URL, counts as local
    // and gets the default policy.
    const bool remote = provider->CanHandleAssetRef(modelRef, QString()) && url.isValid();
    provider->SetOrigins(remote ? HttpOriginPolicy(url, allowedHosts) : HttpOriginPolicy());
}

QStringList WebDownloads::SummaryLines() const
{
    QStringList lines;
    if (provider)
        for (const HttpFetchRecord& fetch : provider->Fetches())
            lines << Describe(fetch);
    return lines;
}

// With 512 of 2048 bytes received the fraction is 0.25; a total of 0 or less emits nothing, so the
// division never meets a zero.
void WebDownloads::OnProgress(const QString& assetRef, qint64 received, qint64 total)
{
    Q_UNUSED(assetRef);
    // Without a known size there is no end to show; the summary names the file.
    if (total > 0)
        emit DownloadProgress(static_cast<double>(received) / static_cast<double>(total));
}
