#pragma once

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// Run reports merged into one of the same form, with every model of the whole list once: the
// shards' reports of one list, or a run's report and a retry's. A model that no report lists
// (its shard's task died before it could write its report) is "not run".
class ReportMerge
{
public:
    // listed: models of the whole list besides those the reports name, in order (as reports name them).
    explicit ReportMerge(const QStringList& listed);

    // Takes in a run report (see ReportFile::Read); its models replace those of earlier reports.
    void Add(const QJsonObject& report);
    // The merged report: the first report's output folder, the longest report's seconds, the
    // whole list and every model of it in order.
    QJsonObject Result() const;

    // The models report lists as failed, interrupted or not run, in its order.
    static QStringList ModelsToRetry(const QJsonObject& report);

private:
    // Puts model on the whole list when it is not there yet.
    void Know(const QString& model);
    // The entry of a model that no report lists.
    static QJsonObject NotRun(const QString& model);

    QStringList order;                 // the whole list
    QSet<QString> known;               // what order holds
    QMap<QString, QJsonObject> entries; // model -> its entry in the last report that lists it
    QString output;
    double seconds = 0.0;
};
