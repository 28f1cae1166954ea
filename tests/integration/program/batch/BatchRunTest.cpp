// What a batch run decides, against workers that a fake runner ends in an order the test picks:
// the names the files get, the outcomes, the commits and the report.
#include "app/batch/BatchRun.h"
#include "app/batch/CommandLineOptions.h"
#include "tests/integration/program/ProgramRunner.h"
#include "tests/integration/program/batch/FakeWorkerRunner.h"
#include "tests/integration/program/batch/FileSizeLimit.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestFramework.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Runs a batch over arguments (without the program's name) with runner; its exit status.
int RunBatch(const QStringList& arguments, std::unique_ptr<FakeWorkerRunner> runner)
{
    const CommandLineOptions options = CommandLineOptions::Parse(arguments);
    EXPECT_EQ(options.action, CommandLineOptions::Convert) << options.error.toStdString();
    BatchRun run(options, std::move(runner));
    return run.Run();
}

// A fake worker that stages its model as an avatar with the texture skin.png, whose bytes
// name the model.
WorkerRunner::WorkerExit SkinOfItsOwn(const QString& model, const QString& stage)
{
    const QString stem = QFileInfo(model).completeBaseName();
    return FakeWorkerRunner::StageTexturedAvatar(stage, stem, "skin.png", "skin of " + stem.toUtf8());
}
} // namespace

TEST(BatchRun, TextureNamesFollowTheModelOrderWhicheverWorkerEndsFirst)
{
    // With one job the workers end in model order; with three, the last model's ends first.
    QTemporaryDir work;
    QStringList snapshots;
    for (const char* jobs : {"1", "3"})
    {
        const QString out = work.filePath(QString("out-") + jobs);
        ASSERT_EQ(RunBatch({"--quiet", "--jobs", jobs, "--out", out, "a.dae", "b.dae", "c.dae"},
                           std::make_unique<FakeWorkerRunner>(SkinOfItsOwn)),
                  0);
        const struct
        {
            const char* stem;
            const char* texture;
        } uses[] = {{"a", "skin.png"}, {"b", "skin-2.png"}, {"c", "skin-3.png"}};
        for (const auto& use : uses)
        {
            EXPECT_TRUE(Bytes(out + "/" + use.stem + ".material").contains(QByteArray("texture ") + use.texture + "\n"))
                << jobs << " jobs: " << use.stem;
            EXPECT_EQ(Bytes(out + "/" + use.texture), QByteArray("skin of ") + use.stem) << jobs << " jobs";
        }
        // Run over its own output, the folder is as it was.
        const QStringList before = FolderSnapshot(out);
        ASSERT_EQ(RunBatch({"--quiet", "--jobs", jobs, "--out", out, "a.dae", "b.dae", "c.dae"},
                           std::make_unique<FakeWorkerRunner>(SkinOfItsOwn)),
                  0);
        EXPECT_EQ(FolderSnapshot(out), before) << jobs << " jobs";
        snapshots << FolderSnapshot(out).join('\n');
    }
    EXPECT_EQ(snapshots.value(1), snapshots.value(0));
}

TEST(BatchRun, AReportThatCannotBeWrittenWholeLeavesTheEarlierOne)
{
    // The disk fills up while the report is written (the avatar's small files still fit).
    QTemporaryDir work;
    const QString report = work.filePath("run.json");
    Write(report, "the earlier report");
    TestFramework framework;
    int status = -1;
    {
        const FileSizeLimit full(512);
        status = RunBatch({"--quiet", "--report", report, "--out", work.filePath("out"), "a.dae"},
                          std::make_unique<FakeWorkerRunner>(SkinOfItsOwn));
    }
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(framework.Log().Contains("Error: velquor-avatar: cannot write " + report + ": File too large"))
        << framework.Log().Lines().join("\n").toStdString();
    EXPECT_EQ(Bytes(report), "the earlier report");
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"run.json"}));
}
