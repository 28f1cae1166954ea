// The program over many models: workers that fail, crash or run out of memory, partial
// errors with and without --strict, texture names within one output folder, the run report.
#include "app/batch/FolderLock.h"
#include "app/worker/WorkerProcess.h"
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

#include <csignal>
#include <cstring>

namespace
{
// Serves as the expected bytes wherever an output folder's texture is compared with the sample's
// own; the path is fixed at compile time, so the tests run from any working directory.
const QString sampleTexture = QStringLiteral(VELQUOR_SOURCE_DIR "/samples/sample-avatar-skin.png");

// Bytes that are not a JSON object come back as an empty object. A missing or broken report
// therefore fails the comparison that reads it, with no separate parse check in each test.
QJsonObject Json(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// GoogleTest builds a new fixture for each test, so each one has its own temporary tree for
// models, output and reports, deleted with the fixture. Tests with several cases share that tree
// between the cases and keep them apart by subfolder or by removing old files.
class BatchProgram : public ::testing::Test
{
protected:
    // Reads work, so work must stay declared before out: members are initialised in the order of
    // their declaration. The folder itself is not created here; only its path is formed.
    BatchProgram() : out(work.filePath("out")) {}

    // The sample avatar as folder/name.dae with its texture beside it, the model's text
    // changed by edit, and the texture's bytes given (the sample's own when empty).
    QString AddModel(const QString& folder, const QString& name, const std::function<void(QByteArray&)>& edit = {},
                     const QByteArray& texture = QByteArray())
    {
        return WriteSampleModel(work.filePath(folder), name, edit, texture);
    }

    // A model that its worker fails on: "crash", "hang", "exhaust-memory" or
    // "exhaust-memory-in-thread" (see fake_worker/main.cpp).
    QString AddFault(const QString& folder, const QString& name, const QByteArray& fault)
    {
        const QString path = work.filePath(folder + "/" + name + ".dae");
        // The text stands where a COLLADA document would, so a fault travels through the program
        // as an ordinary .dae argument and only the worker that opens it can tell the difference.
        WriteWithFolders(path, "fake-worker: " + fault);
        return path;
    }

    // The program as installed beside the fake worker, which fails where AddFault asks and has
    // the real worker convert every other model.
    QString ProgramWithFakeWorker()
    {
        const QString bin = work.filePath("fake-bin");
        // Both steps run only once per fixture, since QFile::copy and QFile::link fail on an
        // existing target and a test may call this in a loop. The program is copied because a
        // symbolic link would resolve back to the folder it was built in, where the fake worker is
        // not its neighbour.
        if (QDir().mkpath(bin) && !QFile::exists(bin + "/velquor-avatar"))
        {
            EXPECT_TRUE(QFile::copy(VELQUOR_AVATAR_PROGRAM, bin + "/velquor-avatar"));
            EXPECT_TRUE(QFile::link(FAKE_AVATAR_WORKER, bin + "/velquor-avatar-worker"));
        }
        return bin + "/velquor-avatar";
    }

    // Every entry of the output folder, hidden ones too (a stage folder left behind shows).
    QStringList OutputEntries() const
    {
        // A folder that does not exist gives an empty list as well, so a check for no entries
        // holds whether the program never made the folder or made it and left nothing in it.
        // Sorting by name lets callers compare with a fixed list.
        return QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir work;
    QString out;
};

// Two clip definitions with bad numbers among the sample's good ones: errors, but the avatar is made.
void AddBadClips(QByteArray& text)
{
    // Puts the clips just before the closing tag, so the sample's own clips stay in front of them.
    // One has a bad start and the other a bad end, which gives one error each: the 2 that the
    // "clips" case expects.
    text.replace("</halvane_animations>", "  <halvane_animation name=\"bad1\" start=\"soon\" end=\"1\"/>\n"
                                          "      <halvane_animation name=\"bad2\" start=\"0\" end=\"late\"/>\n"
                                          "    </halvane_animations>");
}
} // namespace

// Mixes one good model with three kinds of failure in a single run, then checks the same four
// outcomes in three places: the printed lines, the output folder and the JSON report.
TEST_F(BatchProgram, EachModelEndsOnItsOwnAndTheGoodOnesAreWrittenComplete)
{
    if (!WorkerProcess::LimitsMemory())
        GTEST_SKIP() << "built with AddressSanitizer, which handles crashes and the address space itself";
    const QString good = AddModel("a", "good");
    const QString garbage = work.filePath("a/garbage.dae");
    WriteWithFolders(garbage, "this is not COLLADA");
    const QString crashing = AddFault("b", "crashing", "crash");
    const QString greedy = AddFault("c", "greedy", "exhaust-memory");
    // Two workers at a time for four models, so a failing one can run beside the good one. The
    // limit of 3 GiB is meant to be reached by the greedy model alone.
    const ProgramRun run = ProgramRun::Run(ProgramWithFakeWorker(), {"--out", out, "--jobs", "2", "--max-memory", "3GiB", "--report",
                                                                     work.filePath("run.json"), good, garbage, crashing, greedy},
                                           work.path());
    // One failed model is enough for exit code 1, even though another was written. The next check
    // tells the worker's crash from the program's: the segmentation fault must stay in the child
    // process.
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    EXPECT_FALSE(run.crashed);
    // The number in brackets is the model's place on the command line. Each line is searched for
    // by itself, so the sequence of the output is not tested. The crash is expected twice, once as
    // the model's result and once as an error line.
    const QStringList lines = {"[1/4] " + good + ": written in ", "[2/4] " + garbage + ": failed: Assimp cannot read it: Unable to read file, malformed XML",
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
    // Stops the test here on a wrong count, because the loop below pairs each report entry with an
    // expected one by index.
    ASSERT_EQ(models.size(), 4);
    const struct
    {
        const char* status;
        const char* reason;
        const char* signal;
    } expected[] = {{"written", nullptr, nullptr},
                    {"failed", "Assimp cannot read it: Unable to read file, malformed XML", nullptr},
                    {"failed", "the importer crashed: segmentation fault", "SEGV"},
                    {"failed", "exceeded the memory limit of 3 GiB", nullptr}};
    for (int i = 0; i < 4; ++i)
    {
        const QJsonObject model = models[i].toObject();
        EXPECT_EQ(model["status"].toString(), expected[i].status) << i;
        // A null pointer makes a null QString, which equals an empty one, and a JSON null or an
        // absent key also reads as empty. The nullptr entries thus mean "nothing reported" for the
        // reason here and for the signal below.
        EXPECT_EQ(model["reason"].toString(), QString(expected[i].reason)) << i;
        // Only the crash carries a signal name. The model over its memory limit must have none, so
        // the two failures stay distinguishable in the report.
        EXPECT_EQ(model["exit"].toObject()["signal"].toString(), QString(expected[i].signal)) << i;
        EXPECT_GT(model["peakMemory"].toDouble(), 0.0) << i;
    }
    // The run report embeds the model's own report unchanged, so it must equal the good.json
    // written beside the avatar.
    EXPECT_EQ(models[0].toObject()["report"].toObject(), Json(Bytes(out + "/good.json")));
}

// A std::bad_alloc that nothing catches (Qt's containers throw it where malloc fails, in Qt's
// network thread among others) is the memory limit too, not a crash.
TEST_F(BatchProgram, UncaughtAllocationFailureInAnotherThreadIsTheMemoryLimit)
{
    if (!WorkerProcess::LimitsMemory())
        GTEST_SKIP() << "built with AddressSanitizer, which handles crashes and the address space itself";
    const QString greedy = AddFault("a", "greedy", "exhaust-memory-in-thread");
    // The unit may be shortened: "1G" is read as a binary gigabyte and printed back as "1 GiB".
    const ProgramRun run =
        ProgramRun::Run(ProgramWithFakeWorker(), {"--out", out, "--max-memory", "1G", greedy}, work.path());
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    // The line break at the end of the expected text matters: it proves that nothing follows the
    // reason, such as a signal or an exit status.
    EXPECT_TRUE(run.output.contains(greedy + ": failed: exceeded the memory limit of 1 GiB\n")) << Describe(run);
    EXPECT_FALSE(run.output.contains("crashed")) << Describe(run);
}

// Runs each damaged model twice, without and with --strict, into separate folders. The same errors
// must give a written avatar with exit code 0 in the first run, and no files with exit code 1 in
// the second.
TEST_F(BatchProgram, PartialErrorsWriteTheAvatarUnlessStrict)
{
    const struct
    {
        const char* name;
        std::function<void(QByteArray&)> edit;
        QByteArray texture;
        int errors;
        const char* lastLine;
        // Sorted by name, as the folder listing below is. The "texture" case has no image in its
        // list, since a file that cannot be decoded is not passed on to the output.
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
        // Each counted error must have its own line and nothing else may be listed. The check also
        // has to stop the test on a mismatch, because first() and last() below need an array that
        // is not empty.
        ASSERT_EQ(lines.size(), c.errors) << c.name;
        EXPECT_TRUE(lines.last().toString().startsWith(c.lastLine)) << lines.last().toString().toStdString();
        // The summary lists each line too.
        EXPECT_TRUE(run.output.contains("    " + lines.first().toString())) << Describe(run);
        // Errors in clips or textures must not damage the geometry, so the mesh has to load even
        // in the runs that reported some.
        EXPECT_EQ(ReadWithOgreTools(lenient + "/" + c.name + ".mesh"), QString());

        // A folder of its own, so that the files of the lenient run cannot be taken for output of
        // the strict one.
        const QString strict = out + "/" + c.name + "-strict";
        const ProgramRun strictRun = ProgramRun::Avatar({"--strict", "--out", strict, model}, work.path());
        EXPECT_EQ(strictRun.exitCode, 1) << c.name << Describe(strictRun);
        // The message repeats the count from the lenient run, 2 for "clips" and 3 for "texture",
        // so --strict changes what follows from the errors and not how they are counted.
        EXPECT_TRUE(strictRun.output.contains(QString("not set up: set up with %1 error(s)").arg(c.errors))) << Describe(strictRun);
        EXPECT_TRUE(QDir(strict).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty()) << c.name;
    }
}

// Names are decided by content: a texture with known bytes reuses the file already there, and one
// with new bytes under a taken name gets a number. Here first takes sample-avatar-skin.png, other
// gets sample-avatar-skin-2.png and twin goes back to the first file.
TEST_F(BatchProgram, TextureNamesNeverCollideInAnOutputFolder)
{
    // first and twin share the sample's skin; other's skin.png has the same name, other bytes.
    const QByteArray otherSkin = Bytes(VELQUOR_FIXTURES_DIR "/textures/checker.png");
    const QString first = AddModel("one", "first");
    const QString other = AddModel("two", "other", {}, otherSkin);
    const QString twin = AddModel("three", "twin");
    // The id is filled in first, because each arg() call replaces the lowest place marker left:
    // the number goes to %1 and the path then to %2.
    const QString avatar = "<entity id=\"%1\"><component type=\"EC_VaroRarari\" sync=\"1\">"
                           "<attribute value=\"%2\" name=\"Appearance ref\"/></component></entity>";
    WriteWithFolders(work.filePath("scene.xml"), ("<scene>" + avatar.arg(1).arg(first) + avatar.arg(2).arg(other) +
                                       avatar.arg(3).arg(twin) + "</scene>").toUtf8());
    // The same three models in the same order, once as arguments and once through a scene's
    // references, must end in the same names.
    const struct
    {
        const char* mode;
        QStringList arguments;
    } cases[] = {{"batch", {"--jobs", "1", first, other, twin}}, {"scene", {"--scene", work.filePath("scene.xml")}}};
    for (const auto& c : cases)
    {
        // One folder per mode, otherwise the textures of the batch run would already occupy the
        // names when the scene run starts.
        const QString folder = out + "/" + c.mode;
        const ProgramRun run = ProgramRun::Avatar(QStringList({"--out", folder}) + c.arguments, work.path());
        ASSERT_EQ(run.exitCode, 0) << c.mode << Describe(run);
        EXPECT_EQ(Bytes(folder + "/sample-avatar-skin.png"), Bytes(sampleTexture)) << c.mode;
        EXPECT_EQ(Bytes(folder + "/sample-avatar-skin-2.png"), otherSkin) << c.mode;
        // A third file would mean that twin's texture was compared by name alone and not by its
        // bytes.
        EXPECT_FALSE(QFile::exists(folder + "/sample-avatar-skin-3.png")) << c.mode;
        const struct
        {
            const char* stem;
            const char* texture;
        } uses[] = {{"first", "sample-avatar-skin.png"}, {"other", "sample-avatar-skin-2.png"}, {"twin", "sample-avatar-skin.png"}};
        // Right files are not enough: each material script and each report must point to the name
        // its texture was finally given, or other would be shown with the skin of first.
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
    // Standard error is kept apart, since the progress lines would otherwise be mixed into the
    // document. The missing model is there to show the report's form for a failure as well.
    const ProgramRun run = ProgramRun::Run(VELQUOR_AVATAR_PROGRAM, {"--report", "-", "--out", out, good, work.filePath("missing.dae")},
                                           work.path(), 240, QProcessEnvironment::systemEnvironment(), /*mergeErrors*/ false);
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    QJsonParseError error;
    // fromJson also refuses text after the end of the document, so a single summary line on
    // standard output would fail the parse.
    const QJsonDocument document = QJsonDocument::fromJson(run.output.toUtf8(), &error);
    ASSERT_TRUE(document.isObject()) << error.errorString().toStdString() << "\n" << Describe(run);
    const QJsonObject report = document.object();
    // keys() returns them in alphabetical order, so the expected list must be sorted. The
    // comparison is exact: a key added to the report has to be added here too.
    EXPECT_EQ(report.keys(), QStringList({"models", "output", "program", "seconds", "version"}));
    EXPECT_EQ(report["program"].toString(), "velquor-avatar");
    EXPECT_EQ(report["output"].toString(), out);
    const QJsonArray models = report["models"].toArray();
    ASSERT_EQ(models.size(), 2);
    const QStringList modelKeys = {"exit", "files", "model", "peakMemory", "reason", "report", "seconds", "status", "stem"};
    // Written and failed models have the same keys. What does not apply is null or empty instead
    // of absent, so a reader need not test for presence.
    for (const QJsonValue& model : models)
        EXPECT_EQ(model.toObject().keys(), modelKeys);
    const QJsonObject written = models[0].toObject();
    EXPECT_EQ(written["model"].toString(), good);
    EXPECT_EQ(written["stem"].toString(), "good");
    // Unlike a folder listing, this array is compared in the program's own order, with the model's
    // JSON report last.
    EXPECT_EQ(written["files"].toArray(),
              QJsonArray({"good.skeleton", "good.mesh", "good.material", "sample-avatar-skin.png", "good.json"}));
    // The signal is present and null after a normal exit; a default QJsonValue is JSON null.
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
    // The path named is libexec/ next to the program's bin/ folder, so the copy is looked up from
    // where it lies and not from where it was built.
    const QString reason = "failed: cannot start " + work.filePath("libexec/velquor-avatar-worker") + ": No such file or directory";
    EXPECT_TRUE(run.output.contains(a + ": " + reason)) << Describe(run);
    EXPECT_TRUE(run.output.contains(b + ": " + reason)) << Describe(run);
    // Both models are sound, so an empty folder shows that nothing is converted without the
    // worker.
    EXPECT_TRUE(OutputEntries().isEmpty()) << OutputEntries().join(" ").toStdString();
    // The hidden worker option says the same.
    const ProgramRun worker = ProgramRun::Run(program, {"--worker", out, "--out", out, a}, work.path());
    EXPECT_EQ(worker.exitCode, 1) << Describe(worker);
    // mid(8) cuts off "failed: ", which is 8 characters long, leaving "cannot start ..." as the
    // worker option prints it without a model's result in front.
    EXPECT_TRUE(worker.output.contains("velquor-avatar: " + reason.mid(8))) << Describe(worker);
}

TEST_F(BatchProgram, AWorkerPastItsTimeIsKilled)
{
    // The worker hangs after staging its files, where it cannot watch its own time.
    const QString slow = AddFault("a", "slow", "hang");
    // The limit takes fractions of a second and is printed as it was given, "0.3 s".
    const ProgramRun run = ProgramRun::Run(ProgramWithFakeWorker(), {"--timeout", "0.3", "--out", out, slow}, work.path());
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    EXPECT_TRUE(run.output.contains(slow + ": failed: timed out after 0.3 s")) << Describe(run);
    // A killed process cannot clean up after itself, so the empty listing, hidden entries
    // included, shows that the program removed the worker's stage folder.
    EXPECT_TRUE(OutputEntries().isEmpty()) << OutputEntries().join(" ").toStdString();
}

TEST_F(BatchProgram, InterruptionStopsEveryWorkerAndLeavesNoStageBehind)
{
    // The first model's worker hangs once it staged its files; the second is written meanwhile
    // and waits for its turn, which comes when the run is interrupted.
    const struct
    {
        // The exit codes follow the shell's convention of 128 plus the signal number: SIGINT is 2
        // and gives 130, SIGTERM is 15 and gives 143, SIGHUP is 1 and gives 129.
        int signal;
        int exitCode;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases)
    {
        // sigabbrev_np gives the name without its prefix, "INT" for SIGINT. It keeps the cases'
        // folders and reports apart, and is joined to "SIG" again for the expected reason.
        const QString name = QString::fromLocal8Bit(sigabbrev_np(c.signal));
        SCOPED_TRACE(name.toStdString());
        const QString slow = AddFault(name, "slow", "hang");
        const QString good = AddModel(name, "good");
        const QString folder = out + "/" + name;
        const QString report = work.filePath(name + ".json");
        // Driven directly through QProcess, because the signal has to be sent while the program is
        // still running. If an assertion leaves the test early, the destructor kills the program.
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        // Two jobs are essential: with one, the hanging model would hold the only worker and the
        // good one would never be staged.
        program.start(ProgramWithFakeWorker(), {"--jobs", "2", "--report", report, "--out", folder, slow, good});
        ASSERT_TRUE(program.waitForStarted());
        // Until the good model's worker has ended (the program has one child left, the hanging
        // one) and the hanging one has staged its file.
        const QString children = QString("/proc/%1/task/%1/children").arg(program.processId());
        const auto waiting = [&] {
            const QStringList stages = QDir(folder).entryList({".velquor-avatar-slow-*"}, QDir::Dirs | QDir::Hidden);
            // One child alone would also be true before the good model's worker has started. The
            // good model's stage folder rules that moment out: it exists only after the start, and
            // stays while the result waits behind the slow model. The test for an empty list comes
            // first, as stages.first() needs an entry.
            return !stages.isEmpty() && QFile::exists(folder + "/" + stages.first() + "/slow.mesh") &&
                   QString::fromLatin1(Bytes(children)).split(' ', Qt::SkipEmptyParts).size() == 1 &&
                   QDir(folder).entryList({".velquor-avatar-good-*"}, QDir::Dirs | QDir::Hidden).size() == 1;
        };
        // Polls every 10 ms for up to 1000 rounds, about 10 seconds. Once reached, the state lasts
        // because the slow worker never ends, so asking again after the loop is reliable.
        for (int i = 0; i < 1000 && !waiting(); ++i)
            QThread::msleep(10);
        ASSERT_TRUE(waiting());
        // Only the program itself gets the signal, not its process group, so stopping the hanging
        // worker is left to the program.
        kill(static_cast<pid_t>(program.processId()), c.signal);
        ASSERT_TRUE(program.waitForFinished(10000));
        // A process that dies of a signal counts as CrashExit. NormalExit shows that the program
        // caught the signal, finished its work and chose the exit code itself.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
        const QString output = QString::fromUtf8(program.readAll());
        const QString reason = "stopped by SIG" + name + " before it ended";
        for (const QString& line : {QString("interrupted; the models not finished are not written"),
                                    QString("summary: 1 of 2 avatar(s) written"), slow + ": interrupted: " + reason})
            EXPECT_TRUE(output.contains(line)) << line.toStdString() << "\n" << output.toStdString();
        // The finished model is moved into place even though the run was interrupted, while the
        // slow model's stage folder, with the mesh it held, is gone.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  QStringList({"good.json", "good.material", "good.mesh", "good.skeleton", "sample-avatar-skin.png"}));
        const QJsonArray models = Json(Bytes(report))["models"].toArray();
        ASSERT_EQ(models.size(), 2) << output.toStdString();
        EXPECT_EQ(models[0].toObject()["status"].toString(), "interrupted");
        EXPECT_EQ(models[0].toObject()["reason"].toString(), reason);
        EXPECT_EQ(models[1].toObject()["status"].toString(), "written");
    }
}

// Whether a stage folder is abandoned is decided by its lock and not by its name or age: both
// folders here look alike, and only the one locked by the test survives.
TEST_F(BatchProgram, AStageFolderThatNoLiveRunOwnsIsRemovedByTheNextRun)
{
    // One stage folder as a killed run leaves it, one that a live run holds.
    const QString abandoned = out + "/.velquor-avatar-gone-AbCdEf";
    const QString owned = out + "/.velquor-avatar-busy-GhIjKl";
    WriteWithFolders(abandoned + "/gone.mesh", "half an avatar");
    WriteWithFolders(owned + "/busy.mesh", "on its way");
    // The lock lasts as long as this object, which must therefore live until the program has
    // ended. Creating it as a temporary would release it before the run.
    const FolderLock owner(owned, false);
    ASSERT_TRUE(owner.Held());
    const ProgramRun run = ProgramRun::Avatar({"--out", out, AddModel("a", "good")}, work.path());
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(run.output.contains("velquor-avatar: removed " + abandoned + ", which a run that was killed left")) << Describe(run);
    EXPECT_FALSE(QFile::exists(abandoned));
    EXPECT_EQ(Bytes(owned + "/busy.mesh"), "on its way");
}

// The names are chosen to break careless text handling: "%1" would be filled in by QString::arg,
// "%0a" would become a line break if decoded as a URI, and "%%" would shrink to "%" in a printf
// format.
TEST_F(BatchProgram, PercentSignsInNamesStayAsTheyAre)
{
    // Each case: two models of that name whose textures share a name and differ in their bytes,
    // so that the second one's is renamed. COLLADA's texture paths are URIs: %25 is a "%".
    const struct
    {
        const char* model;
        const char* texture;
        const char* uri;
        const char* renamed;
    } cases[] = {{"a%1b", "skin%1.png", "skin%251.png", "skin%1-2.png"},
                 {"new%0aline", "skin%2.png", "skin%252.png", "skin%2-2.png"},
                 {"half%%full", "100%%.png", "100%25%25.png", "100%%-2.png"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.model);
        const auto edit = [&](QByteArray& text) { text.replace("<init_from>sample-avatar-skin.png", QByteArray("<init_from>") + c.uri); };
        // The folder is named after the case's index, 0 to 2, so the percent signs under test come
        // only from the model and texture names.
        const QString folder = work.filePath(QString::number(&c - cases));
        const QString first = WriteSampleModel(folder + "/one", c.model, edit);
        // The added "x" keeps the two stems different, since both models are written into the same
        // folder: "a%1b" and "a%1bx".
        const QString second = WriteSampleModel(folder + "/two", QString(c.model) + "x", edit);
        const QByteArray otherSkin = Bytes(VELQUOR_FIXTURES_DIR "/textures/checker.png");
        Write(folder + "/one/" + c.texture, Bytes(sampleTexture));
        Write(folder + "/two/" + c.texture, otherSkin);
        const QString caseOut = folder + "/out";
        const ProgramRun run = ProgramRun::Avatar({"--jobs", "1", "--out", caseOut, first, second}, work.path());
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        // The times are matched only up to "0.", as their decimals differ from run to run; the
        // match therefore expects each step to take less than a second.
        for (const QString& line : {"velquor-avatar: read " + first + " (", "velquor-avatar: converted " + first + " in 0.",
                                    "[1/2] " + first + ": written in 0.", "[2/2] " + second + ": written in 0.",
                                    "\n" + second + ":\n", QString("  materials: 2, textures: 1 (") + c.renamed + ")"})
            EXPECT_TRUE(run.output.contains(line)) << line.toStdString() << "\n" << Describe(run);
        EXPECT_EQ(Bytes(caseOut + "/" + c.texture), Bytes(sampleTexture));
        EXPECT_EQ(Bytes(caseOut + "/" + c.renamed), otherSkin);
        const QString stem = QString(c.model) + "x";
        EXPECT_TRUE(Bytes(caseOut + "/" + stem + ".material").contains(QByteArray("texture ") + c.renamed + "\n"));
        EXPECT_EQ(Json(Bytes(caseOut + "/" + stem + ".json"))["materials"].toArray()[0].toObject()["textures"].toArray(),
                  QJsonArray({c.renamed}));
    }
}

// The reason found for the folder is given to every model, so the summary and the report stay
// complete although no avatar can be written.
TEST_F(BatchProgram, AnOutputFolderThatCannotBeWrittenStillGetsTheSummaryAndTheReport)
{
    // No folder can be made below a regular file, whoever runs the test, so this case needs no
    // permissions and works for the superuser too.
    Write(work.filePath("blocker"), "a file where a folder would be");
    const QString readOnly = work.filePath("read-only");
    QDir().mkpath(readOnly);
    // Reading and entering stay allowed and only writing is taken away, so the folder is found and
    // the failure comes from the attempt to write into it.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    const struct
    {
        QString folder;
        QString reason;
    } cases[] = {{work.filePath("blocker/out"), "cannot make the output folder " + work.filePath("blocker/out")},
                 {readOnly, "cannot write into the output folder " + readOnly + ": Permission denied"}};
    const QStringList models = {AddModel("a", "first"), AddModel("b", "second")};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder.toStdString());
        // The owner's permissions do not bind the superuser.
        if (c.folder == readOnly && geteuid() == 0)
            continue;
        // The report lies outside the output folder, which is why it can still be written. Both
        // cases use the same path, so the old file is removed first; otherwise the second case
        // could pass on the report of the first.
        const QString report = work.filePath("run.json");
        QFile::remove(report);
        const ProgramRun run = ProgramRun::Avatar(QStringList({"--report", report, "--out", c.folder}) + models, work.path());
        EXPECT_EQ(run.exitCode, 1) << Describe(run);
        for (const QString& line : {"Error: velquor-avatar: " + c.reason, QString("summary: 0 of 2 avatar(s) written"),
                                    models[1] + ": failed: " + c.reason})
            EXPECT_TRUE(run.output.contains(line)) << line.toStdString() << "\n" << Describe(run);
        const QJsonArray reported = Json(Bytes(report))["models"].toArray();
        // Both models must be listed although neither could be written, each with the folder's
        // reason as its own.
        ASSERT_EQ(reported.size(), 2) << Describe(run);
        for (const QJsonValue& model : reported)
        {
            EXPECT_EQ(model.toObject()["status"].toString(), "failed");
            EXPECT_EQ(model.toObject()["reason"].toString(), c.reason);
        }
    }
}
