#pragma once

#include "platform/asset/HttpOriginPolicy.h"

#include <QByteArray>
#include <QtGlobal>

// The limits and trust of downloads from web servers; the host sets them on its HTTP provider.
struct HttpSettings
{
    // The size limit a host starts with: 512 MiB.
    static constexpr qint64 defaultMaxBytes = 512ll * 1024 * 1024;
    // Redirects followed per download; one more fails it.
    static constexpr int maxRedirects = 5;

    // A body longer than this fails the download.
    qint64 maxBytes = defaultMaxBytes;
    // Milliseconds from the request until the server's answer begins (connecting included).
    int connectTimeoutMs = 30000;
    // Milliseconds without any data once the answer has begun.
    int inactivityTimeoutMs = 30000;
    // Certificate authorities trusted besides the system's (for a server with its own
    // certificate), as PEM text of any number of certificates; empty for none. Text rather than
    // Qt's certificate class, so that the core can carry it without Qt's network module.
    QByteArray extraCaCertificates;
    // The servers a download may be requested from and redirected to; any by default.
    HttpOriginPolicy origins;
};
