// velquor-avatar-slurm against a real Slurm: a single-node cluster of the test's own
// (single-node-cluster beside this file), started once for the program and stopped after it.
#include "tests/integration/program/ProgramRunner.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <unistd.h>

namespace
{
const QString clusterScript = QStringLiteral(VELQUOR_SOURCE_DIR "/tests/integration/slurm/single-node-cluster");
const QString slurmScript = QStringLiteral(VELQUOR_SLURM_SCRIPT);

// The run report in file.
QJsonObject ReportOf(const QString& file)
{
    // Text that is not valid JSON gives an empty object, so a bad report shows up as wrong counts
    // in the checks.
    return QJsonDocument::fromJson(Bytes(file)).object();
}

// model -> status of every model of a report, and how many entries it has.
QMap<QString, QString> Statuses(const QJsonObject& report, int& entries)
{
    // A model listed twice fills one place in the map but counts twice in entries. Checking both
    // the count and each model's status therefore proves that each model is there exactly once.
    QMap<QString, QString> statuses;
    const QJsonArray models = report["models"].toArray();
    entries = models.size();
    for (const QJsonValue& model : models)
        statuses[model["model"].toString()] = model["status"].toString();
    return statuses;
}

// The number after "label " in text (a job id the script printed); empty when there is none.
QString NumberAfter(const QString& text, const QString& label)
{
    // Takes the first place where label occurs: "array job 123" with the label "array job " gives
    // "123". A label with no digit right after it also gives an empty string.
    const int at = text.indexOf(label);
    if (at < 0)
        return QString();
    QString number;
    for (int i = at + label.size(); i < text.size() && text[i].isDigit(); ++i)
        number += text[i];
    return number;
}
} // namespace

// One cluster serves all tests of the suite and lives in the static members, while each test gets
// a fixture object, and so a work folder, of its own. SetUpTestSuite records why the tests can't
// run instead of failing itself; SetUp then turns that record into a skip or a failure of each
// test.
class SlurmCluster : public ::testing::Test
{
protected:
    // Skips when the machine lacks something the cluster needs, but counts a cluster that does not
    // start as a failure. The early returns leave clusterFolder null, which tells
    // TearDownTestSuite that there is nothing to stop.
    static void SetUpTestSuite()
    {
        if (geteuid() != 0)
        {
            skipReason = "the Slurm tests start a cluster of their own, which needs root";
            return;
        }
        // findExecutable looks in the given folders alone and not in PATH, so daemons in an sbin
        // folder are found even when PATH leaves it out.
        for (const char* program : {"munged", "slurmctld", "slurmd", "sbatch", "squeue", "scancel", "sinfo", "scontrol"})
            if (QStandardPaths::findExecutable(program, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}).isEmpty())
            {
                skipReason = std::string("the Slurm tests need ") + program + " (scripts/install-deps installs slurm-wlm and munge)";
                return;
            }
        clusterFolder = std::make_unique<QTemporaryDir>();
        const ProgramRun start = ProgramRun::Run(clusterScript, {"start", clusterFolder->path()}, clusterFolder->path(), 60);
        startFailure = start.exitCode == 0 ? std::string() : "the cluster did not start: " + Describe(start);
        // Slurm's commands take their configuration from SLURM_CONF, so the ones the tests run
        // reach this cluster and not another one set up on the machine.
        qputenv("SLURM_CONF", QFile::encodeName(clusterFolder->filePath("slurm.conf")));
    }

    static void TearDownTestSuite()
    {
        // Stops the cluster before the folder is deleted, since the script is given that folder.
        // This also runs after a failed start, to end whatever did come up.
        if (clusterFolder)
            ProgramRun::Run(clusterScript, {"stop", clusterFolder->path()}, clusterFolder->path(), 60);
        clusterFolder.reset();
    }

    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test's body from running, as a failed ASSERT
        // does below.
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        ASSERT_TRUE(startFailure.empty()) << startFailure;
    }

    // Writes models 1 to count into work (mNN/aNN.dae), broken at the positions of broken
    // (text: what the file holds) and the large generated avatar at the positions of large,
    // and list.txt naming them in order; the models' paths.
    QStringList WriteLibrary(int count, const QMap<int, QByteArray>& broken, const QList<int>& large)
    {
        QStringList models;
        QByteArray list = "# the library\n";
        for (int i = 1; i <= count; ++i)
        {
            // Two digits keep the names in list order: model 7 is m07/a07.dae.
            const QString name = QString("a%1").arg(i, 2, 10, QLatin1Char('0'));
            const QString folder = work.filePath("m" + name.mid(1));
            QString model = folder + "/" + name + ".dae";
            // A position in both broken and large gets the broken text.
            if (broken.contains(i))
                WriteWithFolders(model, broken.value(i));
            else if (large.contains(i))
            {
                QDir().mkpath(folder);
                // A link gives the one large file many paths and names, so that each counts as a
                // model of its own without being copied.
                QFile::link(VELQUOR_LARGE_AVATAR, model);
            }
            else
                model = WriteSampleModel(folder, name);
            models << model;
            list += model.toUtf8() + "\n";
        }
        // The tests run in work, so they can name this file simply as list.txt. Its first line is
        // a comment and must not be counted as a model.
        Write(work.filePath("list.txt"), list);
        return models;
    }

    // The log folder the script made in out.
    QString RunFolder(const QString& out) const
    {
        // Anything but exactly one log folder gives an empty string, so out must belong to a
        // single submission.
        const QStringList runs = QDir(out).entryList({".velquor-slurm-*"}, QDir::Dirs | QDir::Hidden);
        return runs.size() == 1 ? out + "/" + runs.first() : QString();
    }

    // Waits until array task task of job is running and has written a model; false after a minute.
    static bool WaitUntilConverting(const QString& job, int task, const QString& log)
    {
        // Needs both signs at once: a running task may not have written a model yet, and a log
        // that names a written model may belong to a task that has already ended.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000)
        {
            const ProgramRun state = ProgramRun::Run("squeue", {"-h", "-j", QString("%1_%2").arg(job).arg(task), "-o", "%T"}, ".", 10);
            if (state.output.trimmed() == "RUNNING" && Bytes(log).contains(": written in "))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // A fresh folder for each test, so no output of one test is seen by another.
    QTemporaryDir work;
    static std::unique_ptr<QTemporaryDir> clusterFolder;
    // At most one of these two is filled: a skip reason ends the suite's setup before the cluster
    // is started.
    static std::string skipReason;
    static std::string startFailure;
};

std::unique_ptr<QTemporaryDir> SlurmCluster::clusterFolder;
std::string SlurmCluster::skipReason;
std::string SlurmCluster::startFailure;

TEST_F(SlurmCluster, AListInFourTasksGivesEveryGoodModelOnceAndOneMergedReport)
{
    // Positions count from 1, as in WriteLibrary. The three files fail in different ways: text
    // that is not XML, an empty file and a document cut off in the middle.
    const QMap<int, QByteArray> broken = {{7, "not COLLADA at all"}, {19, ""}, {33, "<COLLADA><library_geometries>"}};
    const QStringList models = WriteLibrary(40, broken, {});
    const QString out = work.filePath("out");
    const ProgramRun run = ProgramRun::Run(slurmScript, {"--out", out, "--list", "list.txt", "--tasks", "4", "--wait"}, work.path(), 120);

    // The broken models make the exit code 1, although the other 37 are written.
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    EXPECT_FALSE(NumberAfter(run.output, "array job ").isEmpty()) << Describe(run);
    EXPECT_FALSE(NumberAfter(run.output, "merge job ").isEmpty()) << Describe(run);
    int entries = 0;
    const QMap<QString, QString> statuses = Statuses(ReportOf(out + "/velquor-report.json"), entries);
    EXPECT_EQ(entries, 40);
    for (int i = 0; i < models.size(); ++i)
        EXPECT_EQ(statuses.value(models[i]), broken.contains(i + 1) ? "failed" : "written") << models[i].toStdString();
    for (const QJsonValue& model : ReportOf(out + "/velquor-report.json")["models"].toArray())
        if (model["status"] == "failed")
            EXPECT_FALSE(model["reason"].toString().isEmpty()) << model["model"].toString().toStdString();

    // Each model was converted by one task alone.
    const QString runFolder = RunFolder(out);
    ASSERT_FALSE(runFolder.isEmpty());
    // Counts over the tasks' own reports, because the merged one could hide a model converted
    // twice. 40 different models, each counted once, mean that the tasks shared the list without
    // overlap or gap.
    QMap<QString, int> converted;
    for (int task = 1; task <= 4; ++task)
        for (const QJsonValue& model : ReportOf(QString("%1/report-%2.json").arg(runFolder).arg(task))["models"].toArray())
            ++converted[model["model"].toString()];
    EXPECT_EQ(converted.size(), 40);
    for (auto it = converted.cbegin(); it != converted.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    // One JSON file for each of the 37 models written, plus velquor-report.json. The tasks'
    // reports lie in the log folder, which this listing does not enter.
    EXPECT_EQ(QDir(out).entryList({"*.json"}).size(), 37 + 1);
    EXPECT_TRUE(QDir(out).entryList({".velquor-avatar-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(SlurmCluster, TasksCancelledOrKilledWhileTheyRunLeaveTheirModelsToTheRetry)
{
    // Tasks 2 and 3 convert the large avatar, slowly enough to be stopped halfway: task 2 is
    // cancelled (its program ends on SIGTERM and reports), task 3's processes are killed
    // outright, as when a node is lost, so that it never reports.
    QList<int> large;
    // With four tasks, position i goes to task (i - 1) % 4 + 1, so remainder 2 is task 2 (2, 6,
    // ... 38) and remainder 3 is task 3 (3, 7, ... 39).
    for (int i = 1; i <= 40; ++i)
        if (i % 4 == 2 || i % 4 == 3)
            large << i;
    const QStringList models = WriteLibrary(40, {}, large);
    const QString out = work.filePath("out");
    // Without --wait the script returns once the jobs are submitted, which leaves time to stop
    // tasks while they run.
    const ProgramRun submitted = ProgramRun::Run(slurmScript, {"--out", out, "--list", "list.txt", "--tasks", "4"}, work.path(), 60);
    ASSERT_EQ(submitted.exitCode, 0) << Describe(submitted);
    const QString job = NumberAfter(submitted.output, "array job ");
    const QString runFolder = RunFolder(out);
    ASSERT_FALSE(job.isEmpty() || runFolder.isEmpty()) << Describe(submitted);

    ASSERT_TRUE(WaitUntilConverting(job, 2, runFolder + "/task-2.log"));
    ASSERT_TRUE(WaitUntilConverting(job, 3, runFolder + "/task-3.log"));
    // scontrol names an array task by its own job id.
    const QString task3 = ProgramRun::Run("squeue", {"-h", "-j", job + "_3", "-o", "%A"}, work.path(), 10).output.trimmed();
    // The process ids have to be read while task 3 still runs, since they are gone once it has
    // ended.
    const ProgramRun pids = ProgramRun::Run("scontrol", {"listpids", task3}, work.path(), 10);
    ASSERT_EQ(pids.exitCode, 0) << Describe(pids);
    EXPECT_EQ(ProgramRun::Run("scancel", {job + "_2"}, work.path(), 10).exitCode, 0);
    // Skips the heading line and takes the first column. toInt gives 0 for text that is no number,
    // and the test for pid > 0 matters: kill with 0 would signal the test's own process group, and
    // with -1 nearly every process on the machine.
    for (const QString& line : pids.output.split('\n').mid(1))
        if (const int pid = line.section(' ', 0, 0, QString::SectionSkipEmpty).toInt(); pid > 0)
            kill(pid, SIGKILL);

    QElapsedTimer clock;
    clock.start();
    // Nothing waits for the jobs here, so the status file of the merge is the sign that the tasks
    // are over and their reports merged.
    while (!QFile::exists(runFolder + "/merge.status") && clock.elapsed() < 90000)
        QThread::msleep(100);
    ASSERT_TRUE(QFile::exists(runFolder + "/merge.status")) << Bytes(runFolder + "/merge.log").toStdString();
    EXPECT_EQ(Bytes(runFolder + "/merge.status").trimmed(), "1");
    // The killed task left no report, yet its ten models must still appear in the merged one.
    EXPECT_FALSE(QFile::exists(runFolder + "/report-3.json"));

    int entries = 0;
    const QMap<QString, QString> statuses = Statuses(ReportOf(out + "/velquor-report.json"), entries);
    EXPECT_EQ(entries, 40);
    QStringList toRetry;
    for (int i = 0; i < models.size(); ++i)
    {
        const QString status = statuses.value(models[i]);
        // i counts from 0 here: models[2] is a03 and belongs to task 3.
        const int shard = i % 4 + 1;
        // Task 3 had written at least one model, as its log showed, but with its report lost all
        // of them count as not run.
        if (shard == 3)
            EXPECT_EQ(status, "not run") << models[i].toStdString();
        else if (shard == 2)
            EXPECT_TRUE(status == "written" || status == "interrupted") << models[i].toStdString() << ": " << status.toStdString();
        else
            EXPECT_EQ(status, "written") << models[i].toStdString();
        if (status != "written")
            toRetry << models[i];
    }
    // Makes sure the stops came in time: models[37] is a38, the last one of task 2, and models[2]
    // is a03, the first one of task 3.
    EXPECT_TRUE(toRetry.contains(models[1 + 4 * 9]) && toRetry.contains(models[2])) << toRetry.join(' ').toStdString();

    // Writes its report to another file, so the one it reads the unfinished models from stays as
    // it is.
    const ProgramRun retry = ProgramRun::Avatar({"--quiet", "--out", out, "--report", work.filePath("retry.json"),
                                                 "--retry-from", out + "/velquor-report.json"}, work.path());
    EXPECT_EQ(retry.exitCode, 0) << Describe(retry);
    const QMap<QString, QString> retried = Statuses(ReportOf(work.filePath("retry.json")), entries);
    // The retry takes up the unfinished models and none of those already written.
    EXPECT_EQ(entries, toRetry.size());
    for (const QString& model : toRetry)
        EXPECT_EQ(retried.value(model), "written") << model.toStdString();
}
