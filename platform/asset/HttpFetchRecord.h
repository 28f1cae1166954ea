#pragma once

#include <QString>
#include <QtGlobal>

// How one download of the HTTP provider was served, for a host's summary.
struct HttpFetchRecord
{
    // Where the data came from.
    enum Origin
    {
        Downloaded,   // the server sent the file
        NotModified,  // the server confirmed the cached copy
        CachedOffline // the server could not be reached; the cached copy was used
    };

    QString assetRef; // the reference requested
    Origin origin = Downloaded;
    qint64 bytes = 0; // the size of the data used
};
