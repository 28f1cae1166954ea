#pragma once

#include "platform/asset/CacheValidators.h"

#include <QObject>
#include <QString>

// One GET of a URL into a file of the asset cache, as the HTTP provider sees it. The network
// library implements it, so that the core itself never links Qt's network module.
class IHttpDownload : public QObject
{
    Q_OBJECT

public:
    // How the download ended.
    enum Outcome
    {
        Running,     // not ended yet
        Saved,       // the body is in the cache file
        NotModified, // the server confirmed the validators sent: the cached copy is current
        Unreachable, // no answer from the server at all
        Failed       // the server answered, but no usable body arrived
    };

    // A download owned by parent (may be null).
    explicit IHttpDownload(QObject* parent) : QObject(parent) {}
    // Aborts a download still running; its partial body is discarded. Ended is not emitted.
    ~IHttpDownload() override = default;

    // Running until Ended has been emitted.
    virtual Outcome GetOutcome() const = 0;
    // For Unreachable and Failed: what went wrong, a phrase for people.
    virtual QString Reason() const = 0;
    // The validators that came with a saved body.
    virtual CacheValidators Validators() const = 0;

signals:
    // Body bytes received so far and the size the server announced (-1 when unknown).
    void Progress(qint64 received, qint64 total);
    // The download has ended; GetOutcome says how. Emitted once.
    void Ended();
};
