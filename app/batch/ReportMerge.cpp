/*
 * Merges run reports by model name. The constructor and Add pass names to Know, which fixes a
 * model's place at its first appearance, while Add overwrites its entry, so a retry's report must
 * be added after the one it updates. Result walks the order and fills gaps through NotRun.
 */
#include "app/batch/ReportMerge.h"

#include "app/batch/CommandLineOptions.h"

#include <QJsonArray>

#include <algorithm>

ReportMerge::ReportMerge(const QStringList& listed)
{
    for (const QString& model : listed)
        Know(model);
}

void ReportMerge::Add(const QJsonObject& report)
{
    if (output.isEmpty())
        output = report.value("output").toString();
    // The longest, not the sum: reports of 40 and 65 seconds give 65.
    seconds = std::max(seconds, report.value("seconds").toDouble());
    // Read before the models, so that the list sets the order.
    for (const QJsonValue& model : report.value("list").toArray())
        Know(model.toString());
    for (const QJsonValue& value : report.value("models").toArray())
    {
        const QJsonObject entry = value.toObject();
        const QString model = entry.value("model").toString();
        // Result walks the order alone, so an entry whose model is not in it would be lost.
        Know(model);
        entries[model] = entry;
    }
}

QJsonObject ReportMerge::Result() const
{
    QJsonArray models;
    for (const QString& model : order)
        models.append(entries.contains(model) ? entries.value(model) : NotRun(model));
    return QJsonObject{{"program", "velquor-avatar"},
                       {"version", VELQUOR_VERSION},
                       {"output", output},
                       {"seconds", seconds},
                       {"list", QJsonArray::fromStringList(order)},
                       {"models", models}};
}

QStringList ReportMerge::ModelsToRetry(const QJsonObject& report)
{
    QStringList models;
    // An entry without a status counts as not written too.
    for (const QJsonValue& value : report.value("models").toArray())
        if (value.toObject().value("status").toString() != QLatin1String("written"))
            models << value.toObject().value("model").toString();
    return models;
}

void ReportMerge::Know(const QString& model)
{
    if (known.contains(model))
        return;
    // known and order must change together, or a model is repeated or left out.
    known.insert(model);
    order << model;
}

QJsonObject ReportMerge::NotRun(const QString& model)
{
    // The exit status is null, so it cannot be taken for an exit with code 0.
    return QJsonObject{{"model", model},
                       {"stem", CommandLineOptions::StemOf(model)},
                       {"status", "not run"},
                       {"reason", "no report lists it: its run ended before it wrote its report"},
                       {"exit", QJsonObject{{"status", QJsonValue()}, {"signal", QJsonValue()}, {"timedOut", false}}},
                       {"seconds", 0},
                       {"peakMemory", 0},
                       {"files", QJsonArray()},
                       {"report", QJsonValue()}};
}
