#pragma once

#include <QByteArray>

// What a server gave to identify the version of a file: sent back with a later request so that
// it answers "not modified" instead of sending the same bytes again.
struct CacheValidators
{
    QByteArray entityTag;    // the ETag header as sent, quotes included; empty when none
    QByteArray lastModified; // the Last-Modified header as sent; empty when none

    // True when the server gave neither.
    bool IsEmpty() const { return entityTag.isEmpty() && lastModified.isEmpty(); }
};
