#pragma once

#include "platform/asset/IHttpDownloader.h"

#include <QNetworkAccessManager>

// The network library's downloader: every download goes over one access manager, so that
// connections to a server are reused.
class NetworkDownloader : public IHttpDownloader
{
public:
    // A new HttpDownload of url, started at once.
    IHttpDownload* StartDownload(const QUrl& url, const QString& cacheFile, const CacheValidators& cached,
                                 const HttpSettings& settings, QObject* parent) override;
    // Qt keeps idle connections with the trust they were opened under; new trust needs new ones.
    void ClearConnections() override;

private:
    QNetworkAccessManager manager;
};
