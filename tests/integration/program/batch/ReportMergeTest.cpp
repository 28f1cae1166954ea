/*
 * Checks how the reports of several runs become one, and which files are accepted as reports. The
 * merge test builds shard reports in memory, adds them out of order, and then feeds the merged
 * result into a second merge together with a retry's report, so Result must itself be valid input
 * for Add. The reading test writes small files and compares the complete error texts.
 */
#include "app/batch/ReportFile.h"
#include "app/batch/ReportMerge.h"
#include "tests/integration/program/ProgramRunner.h"
#include "tests/support/QtPrinters.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// The stem is simply the model's name here, extension included; the reason is null for a written
// model and "why" for any other status.
QJsonObject Entry(const QString& model, const QString& status)
{
    return {{"model", model}, {"stem", model}, {"status", status}, {"reason", status == "written" ? QJsonValue() : QJsonValue("why")}};
}

QJsonObject Report(const QString& shard, const QStringList& list, const QJsonArray& models, double seconds)
{
    return {{"program", "velquor-avatar"}, {"output", "/out"}, {"seconds", seconds}, {"shard", shard},
            {"list", QJsonArray::fromStringList(list)}, {"models", models}};
}

// model: status, for each model of a merged report, in order.
QStringList Statuses(const QJsonObject& report)
{
    QStringList statuses;
    for (const QJsonValue& model : report["models"].toArray())
        statuses << model["model"].toString() + ": " + model["status"].toString();
    return statuses;
}
} // namespace

TEST(ReportMerge, EveryModelOnceInListOrderWithTheMissingShardsNotRun)
{
    const QStringList list = {"a.dae", "b.dae", "c.dae", "d.dae", "e.dae"};
    // These models come first in the result. c.dae is also in the shards' list, yet it appears
    // once, at its earlier place.
    ReportMerge merge({"extra.dae", "c.dae"});
    // Shard 3/3 first: the order of the reports does not change the list's.
    merge.Add(Report("3/3", list, {Entry("c.dae", "failed")}, 4.0));
    merge.Add(Report("1/3", list, {Entry("a.dae", "written"), Entry("d.dae", "interrupted")}, 7.5));
    // Shard 2/3 (b.dae, e.dae) never reported.
    const QJsonObject merged = merge.Result();
    EXPECT_EQ(Statuses(merged), QStringList({"extra.dae: not run", "c.dae: failed", "a.dae: written", "b.dae: not run",
                                             "d.dae: interrupted", "e.dae: not run"}));
    // The longest run counts, not the sum: 7.5 of 4.0 and 7.5, not 11.5.
    EXPECT_EQ(merged["seconds"].toDouble(), 7.5);
    EXPECT_EQ(merged["output"].toString(), "/out");
    EXPECT_EQ(merged["program"].toString(), "velquor-avatar");
    // The result stands for the whole list, so it carries no shard.
    EXPECT_FALSE(merged.contains("shard"));
    EXPECT_EQ(merged["list"].toArray().size(), 6);
    const QJsonObject notRun = merged["models"].toArray()[3].toObject();
    // No report gave b.dae an entry, so its stem is derived from its name.
    EXPECT_EQ(notRun["stem"].toString(), "b");
    EXPECT_EQ(notRun["reason"].toString(), "no report lists it: its run ended before it wrote its report");
    EXPECT_EQ(notRun["files"].toArray(), QJsonArray());
    // Whatever is not "written" is to be retried, whether failed, interrupted or not run, in the
    // merged order; only a.dae drops out.
    EXPECT_EQ(ReportMerge::ModelsToRetry(merged), QStringList({"extra.dae", "c.dae", "b.dae", "d.dae", "e.dae"}));

    // A retry's report, merged after, replaces what it converted again.
    ReportMerge again({});
    again.Add(merged);
    // The retry's report has an empty list, so the order still comes from the first report. b.dae
    // and c.dae take their new status; the other four keep theirs.
    again.Add(Report("", {}, {Entry("b.dae", "written"), Entry("c.dae", "written")}, 1.0));
    EXPECT_EQ(Statuses(again.Result()), QStringList({"extra.dae: not run", "c.dae: written", "a.dae: written",
                                                     "b.dae: written", "d.dae: interrupted", "e.dae: not run"}));
}

TEST(ReportMerge, ReadingRefusesWhatIsNoRunReport)
{
    QTemporaryDir work;
    struct Case
    {
        const char* name;
        QByteArray text;
        QString error; // empty: read
    };
    const QString folder = work.path() + "/";
    // The cut text is 34 bytes long, so its open string is reported at byte 35, just past the end.
    // A report needs both keys and the right program name: other.json has both keys but names
    // another program, avatar.json has neither.
    const Case cases[] = {
        {"good.json", R"({"program": "velquor-avatar", "models": []})", ""},
        {"cut.json", R"({"program": "velquor-avatar", "mod)",
         "the report " + folder + "cut.json is no JSON: unterminated string at byte 35"},
        {"other.json", R"({"program": "someone-else", "models": []})",
         folder + "other.json is no report of velquor-avatar (it has no \"program\" and \"models\" of one)"},
        {"avatar.json", R"({"source": "a.dae", "submeshes": []})",
         folder + "avatar.json is no report of velquor-avatar (it has no \"program\" and \"models\" of one)"},
    };
    for (const Case& c : cases)
    {
        Write(folder + c.name, c.text);
        QJsonObject report;
        QString error;
        // The return value and the error must agree: true exactly when the error stays empty.
        EXPECT_EQ(ReportFile::Read(folder + c.name, report, error), c.error.isEmpty()) << c.name;
        EXPECT_EQ(error.toStdString(), c.error.toStdString()) << c.name;
    }
    QJsonObject report;
    QString error;
    EXPECT_FALSE(ReportFile::Read(folder + "missing.json", report, error));
    EXPECT_EQ(error, "cannot read the report " + folder + "missing.json: No such file or directory");
}
