/*
 * Hands the one shared access manager to each new HttpDownload, and drops that manager's cached
 * connections when they must not be reused.
 */
#include "platform/network/NetworkDownloader.h"

#include "platform/network/HttpDownload.h"

IHttpDownload* NetworkDownloader::StartDownload(const QUrl& url, const QString& cacheFile, const CacheValidators& cached,
                                                const HttpSettings& settings, QObject* parent)
{
    return new HttpDownload(&manager, url, cacheFile, cached, settings, parent);
}

void NetworkDownloader::ClearConnections()
{
    manager.clearConnectionCache();
}
