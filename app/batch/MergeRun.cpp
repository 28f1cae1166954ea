/*
 * Run reads the reports one after another into a ReportMerge, which starts from the listed models,
 * then prints a summary of the merged result and writes that result out. The summary comes before
 * the write, so it appears even when writing fails. A failed read or write is logged and does not
 * stop the run, but it makes the exit status 1.
 */
#include "app/batch/MergeRun.h"

#include "app/batch/ReportFile.h"
#include "app/batch/ReportJson.h"
#include "app/batch/ReportMerge.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "platform/host/TextWithoutCredentials.h"

#include <QJsonArray>

#include <unistd.h>

MergeRun::MergeRun(const CommandLineOptions& commandLine) :
    options(commandLine)
{
}

int MergeRun::Run()
{
    // Taken before anything is logged; -1 means that the merged report does not go to standard
    // output.
    const int streamFd = options.mergeOutput == QLatin1String("-") ? ReportFile::TakeStandardOutput() : -1;
    QStringList listed;
    // The merge gets the names without credentials, since they can end up in the report and the
    // log.
    for (const QString& model : options.listedModels)
        listed << TextWithoutCredentials(model);
    ReportMerge merge(listed);
    bool allRead = true;
    for (const QString& file : options.reportsToMerge)
    {
        QJsonObject report;
        QString error;
        if (ReportFile::Read(file, report, error))
            merge.Add(report);
        else
        {
            LogError(QStringLiteral("velquor-avatar: ") + error + QStringLiteral("; the models only it would list are not run"));
            allRead = false;
        }
    }
    const QJsonObject merged = merge.Result();
    PrintSummary(merged);
    QString error;
    const bool reported = ReportFile::Write(options.mergeOutput, ReportJsonText(merged), streamFd, error);
    if (!reported)
        LogError(QStringLiteral("velquor-avatar: ") + error);
    if (streamFd >= 0)
        close(streamFd);
    // Even with all files read and written, one model still left to retry makes this 1.
    return allRead && reported && ReportMerge::ModelsToRetry(merged).isEmpty() ? 0 : 1;
}

void MergeRun::PrintSummary(const QJsonObject& merged) const
{
    if (options.quiet)
        return;
    const QJsonArray models = merged.value("models").toArray();
    int written = 0;
    int warnings = 0;
    int errors = 0;
    // Collected first because the headline, printed above them, needs the count of written models
    // from the whole loop.
    QStringList lines;
    for (const QJsonValue& value : models)
    {
        const QJsonObject model = value.toObject();
        const QString status = model.value("status").toString();
        const QJsonObject report = model.value("report").toObject();
        // Absent JSON fields read as empty or 0, so a model without a report adds nothing to the
        // totals.
        written += status == QLatin1String("written") ? 1 : 0;
        warnings += report.value("messages").toObject().value("warnings").toInt();
        errors += report.value("messages").toObject().value("errors").toInt();
        lines << OutcomeSummary(model.value("model").toString(), status, model.value("reason").toString(), report);
    }
    LogInfo(SummaryHeadline(written, models.size(), merged.value("seconds").toDouble()));
    for (const QString& line : lines)
        LogInfo(line);
    LogInfo(MessagesLine(warnings, errors));
}
