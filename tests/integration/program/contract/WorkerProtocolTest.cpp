// What a worker tells the program that started it: its stages as progress lines among its
// output, and the record of outcomes in its stage folder.
#include "app/contract/WorkerProtocol.h"
#include "tests/integration/program/ProgramRunner.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(WorkerProtocol, ProgressLinesAndRecordsRoundTrip)
{
    QString stage;
    double fraction = 0.0;
    // 0.25 is exact in binary, so it can be compared for equality after its way through text.
    ASSERT_TRUE(WorkerProtocol::ParseProgress(WorkerProtocol::ProgressLine("reading", 0.25), stage, fraction));
    EXPECT_EQ(stage, "reading");
    EXPECT_EQ(fraction, 0.25);
    // An ordinary line of output is no progress, though it too speaks of reading.
    EXPECT_FALSE(WorkerProtocol::ParseProgress("velquor-avatar: read a.dae (5 bytes)", stage, fraction));

    QTemporaryDir stageFolder;
    AvatarOutcome outcome;
    // Quotes and a letter outside ASCII need escaping or encoding in the record, and must come
    // back unchanged.
    outcome.source = "a \"quoted\" ü.dae";
    outcome.stem = "a";
    outcome.written = true;
    outcome.files = QStringList{"a.mesh", "a.json"};
    outcome.report = QJsonObject{{"materials", QJsonArray{}}};
    outcome.materials = "material a.0.material\n{\n}\n";
    outcome.seconds = 0.5;
    // A failed avatar sets only its source and reason; the other fields keep their defaults, and
    // the record must carry it beside a written one.
    AvatarOutcome failed;
    failed.source = "b.dae";
    failed.reason = "the importer crashed";
    ASSERT_TRUE(WorkerProtocol::WriteRecord(stageFolder.path(), {outcome, failed}));
    QVector<AvatarOutcome> read;
    QString error;
    ASSERT_TRUE(WorkerProtocol::ReadRecord(stageFolder.path(), read, error)) << error.toStdString();
    // The checks below index both outcomes, so the test stops here if one is lost. Their order is
    // kept.
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].source, outcome.source);
    EXPECT_EQ(read[0].files, outcome.files);
    EXPECT_EQ(read[0].report, outcome.report);
    EXPECT_EQ(read[0].materials, outcome.materials);
    EXPECT_EQ(read[0].seconds, 0.5);
    EXPECT_FALSE(read[1].written);
    EXPECT_EQ(read[1].reason, failed.reason);

    QTemporaryDir empty;
    // A worker that died before writing its record leaves such a folder; the reader must report
    // this instead of giving an empty list of outcomes.
    EXPECT_FALSE(WorkerProtocol::ReadRecord(empty.path(), read, error));
    EXPECT_EQ(error, "the worker left no record of its work");
}

TEST(WorkerProtocol, AWorkerReportsItsStagesInOrderAndLeavesItsRecord)
{
    QTemporaryDir stageFolder;
    QTemporaryDir out;
    // --out names a second folder beside the stage, so that a file written to the wrong one shows
    // up at the end.
    const ProgramRun run = ProgramRun::Avatar(
        {"--worker", stageFolder.path(), "--out", out.path(), VELQUOR_SOURCE_DIR "/samples/sample-avatar.dae"}, out.path());
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    QStringList stages;
    for (const QString& line : run.output.split('\n'))
    {
        QString stage;
        double fraction = 0.0;
        // A stage sends many lines with rising fractions, so equal neighbours are counted once. A
        // stage that came back later would be listed again and fail the comparison.
        if (WorkerProtocol::ParseProgress(line, stage, fraction) && (stages.isEmpty() || stages.last() != stage))
            stages << stage;
    }
    EXPECT_EQ(stages, QStringList({"reading", "converting", "writing"})) << run.output.toStdString();
    // At least one line has to lie between the start and the end of reading, from 0.1 up; a bare 0
    // or 1 would not show that the importer's progress is passed on.
    EXPECT_TRUE(run.output.contains(QRegularExpression("reading 0\\.[1-9]"))) << "Assimp's progress\n" << run.output.toStdString();
    QVector<AvatarOutcome> outcomes;
    QString error;
    ASSERT_TRUE(WorkerProtocol::ReadRecord(stageFolder.path(), outcomes, error)) << error.toStdString();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes[0].written);
    // It stages what it converted; STEM.json is the program's to write, from the record. Its
    // preview draws with the script it staged, which the record carries.
    for (const QString& file : outcomes[0].files)
        EXPECT_EQ(QFile::exists(stageFolder.filePath(file)), file != "sample-avatar.json") << file.toStdString();
    // The script in the record and the staged one must be the same bytes, or the preview would
    // show something other than what is finally written.
    EXPECT_EQ(outcomes[0].materials, QString::fromUtf8(Bytes(stageFolder.filePath("sample-avatar.material"))));
    // The worker writes into its stage folder only.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

TEST(WorkerProtocol, TheWorkerProgramRunsOnlyAsAWorker)
{
    QTemporaryDir out;
    // No arguments, a harmless option, and a complete conversion that lacks only --worker: each is
    // refused alike.
    for (const QStringList& arguments : {QStringList{}, QStringList{"--version"},
                                         QStringList{"--out", out.path(), VELQUOR_SOURCE_DIR "/samples/sample-avatar.dae"}})
    {
        const ProgramRun run = ProgramRun::Run(VELQUOR_AVATAR_WORKER, arguments, out.path());
        EXPECT_EQ(run.exitCode, 2) << run.output.toStdString();
        // The whole output is compared, so nothing else may be printed before the refusal.
        EXPECT_EQ(run.output, "Error: velquor-avatar-worker: started by velquor-avatar only; run velquor-avatar instead\n");
    }
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

// A worker started ahead of its task reads its arguments from its standard input, as the
// command line would give them; one whose input closes empty (never handed a task) ends quietly.
TEST(WorkerProtocol, AStandbyWorkerTakesItsArgumentsFromItsInput)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // An empty word in the middle and a lone "-" must survive as words of their own, and the
    // letter outside ASCII must be decoded again.
    const std::vector<QByteArray> words = {"--out", "a folder/ü", "", "-"};
    const QByteArray bytes = WorkerProtocol::ArgumentBytes(words);
    // These few bytes fit into the pipe's buffer, so the write returns although nobody reads yet.
    ASSERT_EQ(write(fds[1], bytes.constData(), bytes.size()), bytes.size());
    // The reader sees the end of its input only once the write end is closed; left open, it could
    // wait forever.
    close(fds[1]);
    EXPECT_EQ(WorkerProtocol::ReadArguments(fds[0]), (QStringList{"--out", "a folder/ü", "", "-"}));
    close(fds[0]);

    for (const bool handed : {true, false})
    {
        SCOPED_TRACE(handed ? "handed a task" : "never handed one");
        QTemporaryDir stageFolder;
        QTemporaryDir out;
        // File names go over as the file system's bytes, as a command line would carry them. The
        // empty list stands for a worker that is never handed a task.
        const std::vector<QByteArray> arguments =
            handed ? std::vector<QByteArray>{"--worker", QFile::encodeName(stageFolder.path()), "--out",
                                             QFile::encodeName(out.path()), VELQUOR_SOURCE_DIR "/samples/sample-avatar.dae"}
                   : std::vector<QByteArray>{};
        QProcess worker;
        // Error output is merged in, so the check for silence below covers both streams.
        worker.setProcessChannelMode(QProcess::MergedChannels);
        worker.start(VELQUOR_AVATAR_WORKER, {WorkerProtocol::standbyOption});
        ASSERT_TRUE(worker.waitForStarted());
        worker.write(WorkerProtocol::ArgumentBytes(arguments));
        // Ends the worker's input: after the arguments in one round, with no task at all in the
        // other.
        worker.closeWriteChannel();
        // Up to four minutes, since the round with a task runs a whole conversion.
        ASSERT_TRUE(worker.waitForFinished(240000));
        const QByteArray output = worker.readAll();
        // Ending without a task is no failure: the exit code is 0 in both rounds.
        EXPECT_EQ(worker.exitCode(), 0) << output.toStdString();
        QVector<AvatarOutcome> outcomes;
        QString error;
        // A record exists only if a task was handed over, and it lies in the stage folder that the
        // arguments from the input named.
        EXPECT_EQ(WorkerProtocol::ReadRecord(stageFolder.path(), outcomes, error), handed);
        EXPECT_EQ(output.isEmpty(), !handed) << output.toStdString();
    }
}
