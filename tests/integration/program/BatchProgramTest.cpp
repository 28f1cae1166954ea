// The program over many models: workers that fail, crash or run out of memory, partial
// errors with and without --strict, texture names within one output folder, the run report.
#include "app/WorkerProcess.h"
#include "tests/integration/program/ProgramRunner.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace
{
const QString sampleModel = QStringLiteral(VELQUOR_SOURCE_DIR "/samples/sample-avatar.dae");
const QString sampleTexture = QStringLiteral(VELQUOR_SOURCE_DIR "/samples/sample-avatar-skin.png");

// Write, with the folders on the way made first.
void WriteWithFolders(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    Write(path, bytes);
}

QJsonObject Json(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

class BatchProgram : public ::testing::Test
{
protected:
    BatchProgram() : out(work.filePath("out")) {}

    // The sample avatar as folder/name.dae with its texture beside it, the model's text
    // changed by edit, and the texture's bytes given (the sample's own when empty).
    QString AddModel(const QString& folder, const QString& name, const std::function<void(QByteArray&)>& edit = {},
                     const QByteArray& texture = QByteArray())
    {
        QByteArray text = Bytes(sampleModel);
        if (edit)
            edit(text);
        const QString path = work.filePath(folder + "/" + name + ".dae");
        WriteWithFolders(path, text);
        WriteWithFolders(work.filePath(folder + "/sample-avatar-skin.png"), texture.isEmpty() ? Bytes(sampleTexture) : texture);
        return path;
    }

    // Every entry of the output folder, hidden ones too (a stage folder left behind shows).
    QStringList OutputEntries() const
    {
        return QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir work;
    QString out;
};

// Two clip definitions with bad numbers among the sample's good ones: errors, but the avatar is made.
void AddBadClips(QByteArray& text)
{
    text.replace("</halvane_animations>", "  <halvane_animation name=\"bad1\" start=\"soon\" end=\"1\"/>\n"
                                          "      <halvane_animation name=\"bad2\" start=\"0\" end=\"late\"/>\n"
                                          "    </halvane_animations>");
}
} // namespace

TEST_F(BatchProgram, EachModelEndsOnItsOwnAndTheGoodOnesAreWrittenComplete)
{
    if (!WorkerProcess::LimitsMemory())
        GTEST_SKIP() << "built with AddressSanitizer, which handles crashes and the address space itself";
    const QString good = AddModel("a", "good");
    const QString garbage = work.filePath("a/garbage.dae");
    WriteWithFolders(garbage, "this is not COLLADA");
    const QString crashing = AddModel("b", "crashing");
    const QString greedy = AddModel("c", "greedy");
    const ProgramRun run = ProgramRun::Avatar({"--out", out, "--jobs", "2", "--max-memory", "3GiB", "--test-fault", "crash:crashing",
                                               "--test-fault", "exhaust-memory:greedy", "--report", work.filePath("run.json"), good,
                                               garbage, crashing, greedy},
                                              work.path());
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    EXPECT_FALSE(run.crashed);
    const QStringList lines = {"[1/4] " + good + ": written in ", "[2/4] " + garbage + ": failed: [VelquorVadaRuravIzizod]: Import error: Unable to read file, malformed XML",
                               "[3/4] " + crashing + ": failed: the importer crashed: segmentation fault",
                               "Error: velquor-avatar: " + crashing + ": the importer crashed: segmentation fault",
                               "[4/4] " + greedy + ": failed: exceeded the memory limit of 3 GiB",
                               "summary: 1 of 4 avatar(s) written"};
    for (const QString& line : lines)
        EXPECT_TRUE(run.output.contains(line)) << line.toStdString() << "\n" << Describe(run);

    // The good model's files are all there and whole; nothing of the others, no stage folder.
    EXPECT_EQ(OutputEntries(), QStringList({"good.json", "good.material", "good.mesh", "good.skeleton", "sample-avatar-skin.png"}));
    EXPECT_EQ(ReadWithOgreTools(out + "/good.mesh"), QString());
    EXPECT_EQ(ReadWithOgreTools(out + "/good.skeleton"), QString());
    EXPECT_EQ(Bytes(out + "/sample-avatar-skin.png"), Bytes(sampleTexture));

    const QJsonArray models = Json(Bytes(work.filePath("run.json")))["models"].toArray();
    ASSERT_EQ(models.size(), 4);
    const struct
    {
        const char* status;
        const char* reason;
        const char* signal;
    } expected[] = {{"written", nullptr, nullptr},
                    {"failed", "[VelquorVadaRuravIzizod]: Import error: Unable to read file, malformed XML", nullptr},
                    {"failed", "the importer crashed: segmentation fault", "SEGV"},
                    {"failed", "exceeded the memory limit of 3 GiB", nullptr}};
    for (int i = 0; i < 4; ++i)
    {
        const QJsonObject model = models[i].toObject();
        EXPECT_EQ(model["status"].toString(), expected[i].status) << i;
        EXPECT_EQ(model["reason"].toString(), QString(expected[i].reason)) << i;
        EXPECT_EQ(model["exit"].toObject()["signal"].toString(), QString(expected[i].signal)) << i;
        EXPECT_GT(model["peakMemory"].toDouble(), 0.0) << i;
    }
    EXPECT_EQ(models[0].toObject()["report"].toObject(), Json(Bytes(out + "/good.json")));
}

// A std::bad_alloc that nothing catches (Qt's containers throw it where malloc fails, in Qt's
// network thread among others) is the memory limit too, not a crash.
TEST_F(BatchProgram, UncaughtAllocationFailureInAnotherThreadIsTheMemoryLimit)
{
    if (!WorkerProcess::LimitsMemory())
        GTEST_SKIP() << "built with AddressSanitizer, which handles crashes and the address space itself";
    const QString greedy = AddModel("a", "greedy");
    const ProgramRun run = ProgramRun::Avatar(
        {"--out", out, "--max-memory", "1G", "--test-fault", "exhaust-memory-in-thread:greedy", greedy}, work.path());
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    EXPECT_TRUE(run.output.contains(greedy + ": failed: exceeded the memory limit of 1 GiB\n")) << Describe(run);
    EXPECT_FALSE(run.output.contains("crashed")) << Describe(run);
}

TEST_F(BatchProgram, PartialErrorsWriteTheAvatarUnlessStrict)
{
    const struct
    {
        const char* name;
        std::function<void(QByteArray&)> edit;
        QByteArray texture;
        int errors;
        const char* lastLine;
        QStringList files; // written without --strict
    } cases[] = {
        {"clips", AddBadClips, QByteArray(), 2, "", {"clips.json", "clips.material", "clips.mesh", "clips.skeleton", "sample-avatar-skin.png"}},
        {"texture", {}, "\x89PNG but then nothing useful", 3, "Error: [VelquorVadaRuravIzizod]: Failed to load texture file",
         {"texture.json", "texture.material", "texture.mesh", "texture.skeleton"}},
    };
    for (const auto& c : cases)
    {
        const QString model = AddModel(c.name, c.name, c.edit, c.texture);
        const QString lenient = out + "/" + c.name;
        const ProgramRun run = ProgramRun::Avatar({"--out", lenient, model}, work.path());
        EXPECT_EQ(run.exitCode, 0) << c.name << Describe(run);
        EXPECT_EQ(QDir(lenient).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), c.files) << c.name;
        const QJsonObject messages = Json(Bytes(lenient + "/" + c.name + ".json"))["messages"].toObject();
        EXPECT_EQ(messages["errors"].toInt(), c.errors) << c.name;
        const QJsonArray lines = messages["lines"].toArray();
        ASSERT_EQ(lines.size(), c.errors) << c.name;
        EXPECT_TRUE(lines.last().toString().startsWith(c.lastLine)) << lines.last().toString().toStdString();
        // The summary lists each line too.
        EXPECT_TRUE(run.output.contains("    " + lines.first().toString())) << Describe(run);
        EXPECT_EQ(ReadWithOgreTools(lenient + "/" + c.name + ".mesh"), QString());

        const QString strict = out + "/" + c.name + "-strict";
        const ProgramRun strictRun = ProgramRun::Avatar({"--strict", "--out", strict, model}, work.path());
        EXPECT_EQ(strictRun.exitCode, 1) << c.name << Describe(strictRun);
        EXPECT_TRUE(strictRun.output.contains(QString("not set up: set up with %1 error(s)").arg(c.errors))) << Describe(strictRun);
        EXPECT_TRUE(QDir(strict).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty()) << c.name;
    }
}

TEST_F(BatchProgram, TextureNamesNeverCollideInAnOutputFolder)
{
    // first and twin share the sample's skin; other's skin.png has the same name, other bytes.
    const QByteArray otherSkin = Bytes(VELQUOR_FIXTURES_DIR "/textures/checker.png");
    const QString first = AddModel("one", "first");
    const QString other = AddModel("two", "other", {}, otherSkin);
    const QString twin = AddModel("three", "twin");
    const QString avatar = "<entity id=\"%1\"><component type=\"EC_VaroRarari\" sync=\"1\">"
                           "<attribute value=\"%2\" name=\"Appearance ref\"/></component></entity>";
    WriteWithFolders(work.filePath("scene.xml"), ("<scene>" + avatar.arg(1).arg(first) + avatar.arg(2).arg(other) +
                                       avatar.arg(3).arg(twin) + "</scene>").toUtf8());
    const struct
    {
        const char* mode;
        QStringList arguments;
    } cases[] = {{"batch", {"--jobs", "1", first, other, twin}}, {"scene", {"--scene", work.filePath("scene.xml")}}};
    for (const auto& c : cases)
    {
        const QString folder = out + "/" + c.mode;
        const ProgramRun run = ProgramRun::Avatar(QStringList({"--out", folder}) + c.arguments, work.path());
        ASSERT_EQ(run.exitCode, 0) << c.mode << Describe(run);
        EXPECT_EQ(Bytes(folder + "/sample-avatar-skin.png"), Bytes(sampleTexture)) << c.mode;
        EXPECT_EQ(Bytes(folder + "/sample-avatar-skin-2.png"), otherSkin) << c.mode;
        EXPECT_FALSE(QFile::exists(folder + "/sample-avatar-skin-3.png")) << c.mode;
        const struct
        {
            const char* stem;
            const char* texture;
        } uses[] = {{"first", "sample-avatar-skin.png"}, {"other", "sample-avatar-skin-2.png"}, {"twin", "sample-avatar-skin.png"}};
        for (const auto& use : uses)
        {
            const QString script = QString::fromUtf8(Bytes(folder + "/" + use.stem + ".material"));
            EXPECT_TRUE(script.contains(QString("texture ") + use.texture + "\n")) << c.mode << " " << script.toStdString();
            const QJsonArray materials = Json(Bytes(folder + "/" + use.stem + ".json"))["materials"].toArray();
            EXPECT_EQ(materials[0].toObject()["textures"].toArray(), QJsonArray({use.texture})) << c.mode << " " << use.stem;
        }
    }
}

TEST_F(BatchProgram, ReportOnStandardOutputIsOneJsonDocument)
{
    const QString good = AddModel("a", "good");
    const ProgramRun run = ProgramRun::Run(VELQUOR_AVATAR_PROGRAM, {"--report", "-", "--out", out, good, work.filePath("missing.dae")},
                                           work.path(), 240, QProcessEnvironment::systemEnvironment(), /*mergeErrors*/ false);
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.output.toUtf8(), &error);
    ASSERT_TRUE(document.isObject()) << error.errorString().toStdString() << "\n" << Describe(run);
    const QJsonObject report = document.object();
    EXPECT_EQ(report.keys(), QStringList({"models", "output", "program", "seconds", "version"}));
    EXPECT_EQ(report["program"].toString(), "velquor-avatar");
    EXPECT_EQ(report["output"].toString(), out);
    const QJsonArray models = report["models"].toArray();
    ASSERT_EQ(models.size(), 2);
    const QStringList modelKeys = {"exit", "files", "model", "peakMemory", "reason", "report", "seconds", "status", "stem"};
    for (const QJsonValue& model : models)
        EXPECT_EQ(model.toObject().keys(), modelKeys);
    const QJsonObject written = models[0].toObject();
    EXPECT_EQ(written["model"].toString(), good);
    EXPECT_EQ(written["stem"].toString(), "good");
    EXPECT_EQ(written["files"].toArray(),
              QJsonArray({"good.skeleton", "good.mesh", "good.material", "sample-avatar-skin.png", "good.json"}));
    EXPECT_EQ(written["exit"].toObject(), QJsonObject({{"status", 0}, {"signal", QJsonValue()}, {"timedOut", false}}));
    EXPECT_GT(written["seconds"].toDouble(), 0.0);
    const QJsonObject missing = models[1].toObject();
    EXPECT_EQ(missing["status"].toString(), "failed");
    EXPECT_EQ(missing["reason"].toString(), "cannot read " + work.filePath("missing.dae") + ": no such file");
    EXPECT_TRUE(missing["report"].isNull());
    EXPECT_TRUE(missing["files"].toArray().isEmpty());
}

TEST_F(BatchProgram, WithoutItsWorkerProgramEveryModelFailsWithTheReason)
{
    // The program alone, as in a broken installation: its worker is neither beside it nor in libexec/.
    const QString program = work.filePath("bin/velquor-avatar");
    QDir().mkpath(work.filePath("bin"));
    ASSERT_TRUE(QFile::copy(VELQUOR_AVATAR_PROGRAM, program));
    const QString a = AddModel("a", "first");
    const QString b = AddModel("b", "second");
    const ProgramRun run = ProgramRun::Run(program, {"--out", out, a, b}, work.path());
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    const QString reason = "failed: cannot start " + work.filePath("libexec/velquor-avatar-worker") + ": No such file or directory";
    EXPECT_TRUE(run.output.contains(a + ": " + reason)) << Describe(run);
    EXPECT_TRUE(run.output.contains(b + ": " + reason)) << Describe(run);
    EXPECT_TRUE(OutputEntries().isEmpty()) << OutputEntries().join(" ").toStdString();
    // The hidden worker option says the same.
    const ProgramRun worker = ProgramRun::Run(program, {"--worker", out, "--out", out, a}, work.path());
    EXPECT_EQ(worker.exitCode, 1) << Describe(worker);
    EXPECT_TRUE(worker.output.contains("velquor-avatar: " + reason.mid(8))) << Describe(worker);
}

TEST_F(BatchProgram, AWorkerPastItsTimeIsKilled)
{
    // The worker hangs after staging its files, where it cannot watch its own time.
    const QString slow = AddModel("a", "slow");
    const ProgramRun run = ProgramRun::Avatar({"--timeout", "0.3", "--test-fault", "hang:slow", "--out", out, slow}, work.path());
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    EXPECT_TRUE(run.output.contains(slow + ": failed: timed out after 0.3 s")) << Describe(run);
    EXPECT_TRUE(OutputEntries().isEmpty()) << OutputEntries().join(" ").toStdString();
}

TEST_F(BatchProgram, InterruptionStopsEveryWorkerAndLeavesNoStageBehind)
{
    const QString slow = AddModel("a", "slow");
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(VELQUOR_AVATAR_PROGRAM, {"--test-fault", "hang:slow", "--out", out, slow});
    ASSERT_TRUE(program.waitForStarted());
    // Until the worker has staged its files and hangs.
    const auto staged = [&] {
        const QStringList stages = QDir(out).entryList({".velquor-avatar-slow-*"}, QDir::Dirs | QDir::Hidden);
        return !stages.isEmpty() && QFile::exists(out + "/" + stages.first() + "/slow.json");
    };
    for (int i = 0; i < 1000 && !staged(); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(staged());
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 130);
    EXPECT_TRUE(program.readAll().contains("interrupted; the models not finished are not written"));
    EXPECT_TRUE(OutputEntries().isEmpty()) << OutputEntries().join(" ").toStdString();
}
