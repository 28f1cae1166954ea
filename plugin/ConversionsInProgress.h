#pragma once

#include <QObject>
#include <QSet>
#include <QString>

// The COLLADA sources whose conversion is running. An avatar whose source is listed here
// waits for Ended instead of reusing the unfinished generated assets of that conversion.
class ConversionsInProgress : public QObject
{
    Q_OBJECT

public:
    // Lists source (exact comparison, as the metadata cache compares).
    void Begin(const QString& source);
    // True while source is listed.
    bool IsRunning(const QString& source) const;
    // Takes source off the list and emits Ended(source); a source not listed changes nothing.
    void End(const QString& source);

signals:
    // The conversion of source has ended, whether it completed, failed or was abandoned; one
    // that did not complete has forgotten the generated assets it made, so the first avatar
    // woken converts again and the others wait for it.
    void Ended(QString source);

private:
    QSet<QString> sources;
};
