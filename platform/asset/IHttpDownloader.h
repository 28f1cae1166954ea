#pragma once

#include "platform/asset/CacheValidators.h"
#include "platform/asset/HttpSettings.h"

class IHttpDownload;
class QObject;
class QString;
class QUrl;

// Starts downloads from web servers over one set of network connections. The network library
// makes it; the HTTP provider loads that library on its first download.
class IHttpDownloader
{
public:
    virtual ~IHttpDownloader() = default;

    // A download of url into cacheFile, started at once and owned by parent; cached validators
    // (may be empty) ask for "not modified". Never null.
    virtual IHttpDownload* StartDownload(const QUrl& url, const QString& cacheFile, const CacheValidators& cached,
                                         const HttpSettings& settings, QObject* parent) = 0;
    // Closes the idle connections, so that new trust takes effect on the next request.
    virtual void ClearConnections() = 0;
};

// The network library's one entry: a new downloader, owned by the caller.
extern "C" IHttpDownloader* HalvaneNetworkCreateDownloader();
