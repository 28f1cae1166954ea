/*
 * Checks how a list of arguments turns into CommandLineOptions: the accepted forms and their
 * defaults, the exact error texts, the arguments passed on to a worker, and the lists and shards
 * that decide which models are converted. Nothing is converted here; the tests look only at the
 * parsed fields and at the texts. Parse reports a bad command line through action and error, and
 * WorkerArguments builds a new argument list that has to survive a second Parse.
 */
#include "app/batch/CommandLineOptions.h"
#include "tests/integration/program/ProgramRunner.h"
#include "tests/support/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CommandLineOptions, AcceptedForms)
{
    // Only a model is given, so the fields checked here are defaults. Checks further down come
    // back to this object for the download, network and level-of-detail defaults.
    const CommandLineOptions plain = CommandLineOptions::Parse({"model.dae"});
    EXPECT_EQ(plain.action, CommandLineOptions::Convert);
    EXPECT_EQ(plain.models, QStringList({"model.dae"}));
    EXPECT_FALSE(plain.strict);
    // 0 means that --jobs was absent. A user can't ask for it, since "--jobs 0" is a usage error.
    EXPECT_EQ(plain.jobs, 0);
    EXPECT_EQ(plain.outputFolder, ".");
    // The seconds compared in this test (120, 2.5, 0.5 and 30) are exact in binary, so EXPECT_EQ
    // on doubles holds.
    EXPECT_EQ(plain.timeoutSeconds, 120.0);
    EXPECT_FALSE(plain.verbose || plain.quiet || plain.preview || plain.check);
    EXPECT_EQ(plain.previewSize, 256);
    EXPECT_TRUE(plain.textureRoot.isEmpty());

    // Mixes the two spellings of a value, "--out dir" and "--timeout=2.5". The "-" after --report
    // is its value and not an option, and after the bare "--" the text --odd-name.dae is a model
    // in spite of its dashes.
    const CommandLineOptions full = CommandLineOptions::Parse(
        {"--out", "dir", "--timeout=2.5", "--plugin=/x/lib.so", "--quiet", "--check", "--texture-root", "/up", "--strict",
         "--jobs", "3", "--max-memory=512M", "--report", "-", "a.dae", "--", "--odd-name.dae"});
    EXPECT_EQ(full.action, CommandLineOptions::Convert);
    EXPECT_EQ(full.outputFolder, "dir");
    EXPECT_EQ(full.timeoutSeconds, 2.5);
    EXPECT_EQ(full.pluginPath, "/x/lib.so");
    EXPECT_EQ(full.textureRoot, "/up");
    EXPECT_TRUE(full.quiet);
    EXPECT_TRUE(full.strict);
    EXPECT_EQ(full.jobs, 3);
    // The suffix counts in powers of two: 512M is 512 * 2^20 = 536870912 bytes. MemoryLimit
    // returns a limit the user gave unchanged.
    EXPECT_EQ(full.maxMemory, 512LL << 20);
    EXPECT_EQ(full.MemoryLimit(), 512LL << 20);
    EXPECT_EQ(full.reportFile, "-");
    EXPECT_EQ(full.models, QStringList({"a.dae", "--odd-name.dae"}));
    EXPECT_TRUE(full.check);

    // A scene takes the place of the models, so the empty model list is no error here.
    const CommandLineOptions scene = CommandLineOptions::Parse({"--scene", "s.xml", "--verbose"});
    EXPECT_EQ(scene.action, CommandLineOptions::Convert);
    EXPECT_EQ(scene.sceneFile, "s.xml");
    EXPECT_TRUE(scene.models.isEmpty());
    // No --max-memory was given, yet MemoryLimit must still come out above 0. The exact number is
    // left open.
    EXPECT_GT(scene.MemoryLimit(), 0);

    // A URL lands in models as it was typed, just like a path.
    const CommandLineOptions web = CommandLineOptions::Parse({"--cache", "c", "--max-download=64M", "--ca-file", "ca.pem",
                                                              "--network-timeout", "0.5", "https://host/a.dae"});
    EXPECT_EQ(web.action, CommandLineOptions::Convert);
    EXPECT_EQ(web.models, QStringList({"https://host/a.dae"}));
    EXPECT_EQ(web.cacheFolder, "c");
    EXPECT_EQ(web.maxDownloadBytes, 64ll << 20);
    EXPECT_EQ(web.caFile, "ca.pem");
    EXPECT_EQ(web.networkTimeoutSeconds, 0.5);
    // Each --allow-host adds to the list, in the order given, instead of replacing the one before.
    // The brackets around ::1 keep the colons of the address apart from the colon before port
    // 8443.
    EXPECT_EQ(CommandLineOptions::Parse({"--allow-host", "cdn.example.org", "--allow-host=127.0.0.1:8001",
                                         "--allow-host", "[::1]:8443", "https://host/a.dae"})
                  .allowedHosts,
              QStringList({"cdn.example.org", "127.0.0.1:8001", "[::1]:8443"}));
    EXPECT_EQ(plain.maxDownloadBytes, 512ll << 20);
    EXPECT_EQ(plain.networkTimeoutSeconds, 30.0);
    EXPECT_TRUE(plain.cacheFolder.isEmpty() && plain.caFile.isEmpty());
    // A bare number counts bytes, and the suffix may be in lower case: 2k is 2 * 1024 = 2048.
    for (const auto& bytes : {std::make_pair("1000", 1000ll), std::make_pair("2k", 2048ll), std::make_pair("3G", 3ll << 30)})
        EXPECT_EQ(CommandLineOptions::Parse({"--max-download", bytes.first, "a.dae"}).maxDownloadBytes, bytes.second)
            << bytes.first;

    // 32 and, below, 1024 are the two ends of the accepted range; the usage errors try 31 and
    // 1025.
    const CommandLineOptions preview = CommandLineOptions::Parse({"--preview", "--preview-size=32", "a.dae"});
    EXPECT_EQ(preview.action, CommandLineOptions::Convert);
    EXPECT_TRUE(preview.preview);
    EXPECT_EQ(preview.previewSize, 32);
    // --preview-size comes before the --preview it needs, so that need can't be judged until all
    // the arguments have been read.
    EXPECT_EQ(CommandLineOptions::Parse({"a.dae", "--preview-size", "1024", "--preview"}).previewSize, 1024);

    EXPECT_FALSE(plain.lod);
    const CommandLineOptions lod = CommandLineOptions::Parse({"--lod", "a.dae"});
    EXPECT_TRUE(lod.lod);
    // Without --lod-ratios three ratios apply, each half the one before.
    EXPECT_EQ(lod.lodRatios, std::vector<double>({0.5, 0.25, 0.125}));
    // The space after the comma is allowed, and the ratios may come before --lod.
    EXPECT_EQ(CommandLineOptions::Parse({"--lod-ratios=0.6, 0.3", "--lod", "a.dae"}).lodRatios, std::vector<double>({0.6, 0.3}));

    // Help and version win over everything else, including bad arguments after them.
    EXPECT_EQ(CommandLineOptions::Parse({"--version", "a", "b"}).action, CommandLineOptions::ShowVersion);
    // --help wins although --version comes first, so the first of the two doesn't settle the
    // action.
    EXPECT_EQ(CommandLineOptions::Parse({"--version", "--help"}).action, CommandLineOptions::ShowHelp);
}

// Whole texts are compared, so a new wording in the program needs the same change here. The rows
// under /nonexistent count on that folder being absent and on the system's own message for a
// missing file.
TEST(CommandLineOptions, UsageErrorsSayWhatIsWrong)
{
    // One command line, without the program's name, and the full text its error must hold.
    struct Case
    {
        QStringList arguments;
        const char* error;
    };
    const Case cases[] = {
        {{}, "no MODEL given (or --scene FILE.xml)"},
        {{"x/a.dae", "b.dae", "local://a.dae"},
         "x/a.dae and local://a.dae have the same STEM \"a\" and would write the same files; convert them into different folders"},
        {{"--scene", "s.xml", "a.dae"}, "give either MODELs or --scene, not both"},
        {{"--jobs", "0", "a.dae"}, "--jobs needs a positive whole number, not \"0\""},
        {{"--jobs=2.5", "a.dae"}, "--jobs needs a positive whole number, not \"2.5\""},
        {{"--max-memory", "lots", "a.dae"}, "--max-memory needs a positive number of bytes (K, M or G may follow), not \"lots\""},
        {{"--max-memory", "0", "a.dae"}, "--max-memory needs a positive number of bytes (K, M or G may follow), not \"0\""},
        {{"--max-memory", "64M", "a.dae"},
         "--max-memory 64 MiB is too small for the program to start; the smallest limit it takes is 128 MiB"},
        {{"--strict=1", "a.dae"}, "option --strict takes no value"},
        {{"--report", "a.dae"}, "no MODEL given (or --scene FILE.xml)"},
        {{"--frobnicate", "a.dae"}, "unknown option \"--frobnicate\""},
        {{"a.dae", "--out"}, "option --out needs a value"},
        {{"--out=", "a.dae"}, "option --out needs a value"},
        {{"--timeout", "soon", "a.dae"}, "--timeout needs a positive number of seconds, not \"soon\""},
        {{"--timeout", "-1", "a.dae"}, "--timeout needs a positive number of seconds, not \"-1\""},
        {{"--quiet=yes", "a.dae"}, "option --quiet takes no value"},
        {{"--check=all", "a.dae"}, "option --check takes no value"},
        {{"--max-download", "lots", "a.dae"}, "--max-download needs a positive number of bytes (K, M or G may follow), not \"lots\""},
        {{"--max-download", "0", "a.dae"}, "--max-download needs a positive number of bytes (K, M or G may follow), not \"0\""},
        {{"--max-download", "9999999999G", "a.dae"},
         "--max-download needs a positive number of bytes (K, M or G may follow), not \"9999999999G\""},
        {{"--network-timeout", "0", "a.dae"}, "--network-timeout needs a positive number of seconds, not \"0\""},
        {{"--cache", "a.dae"}, "no MODEL given (or --scene FILE.xml)"},
        {{"--quiet", "--verbose", "a.dae"}, "--verbose and --quiet exclude each other"},
        {{"--preview-size", "512", "a.dae"}, "--preview-size needs --preview"},
        {{"--preview", "--preview-size", "31", "a.dae"}, "--preview-size needs a whole number of pixels from 32 to 1024, not \"31\""},
        {{"--preview", "--preview-size=1025", "a.dae"}, "--preview-size needs a whole number of pixels from 32 to 1024, not \"1025\""},
        {{"--preview", "--preview-size", "1.5", "a.dae"}, "--preview-size needs a whole number of pixels from 32 to 1024, not \"1.5\""},
        {{"--preview=yes", "a.dae"}, "option --preview takes no value"},
        {{"--lod-ratios", "0.5", "a.dae"}, "--lod-ratios needs --lod"},
        {{"--lod", "--lod-ratios=", "a.dae"}, "option --lod-ratios needs a value"},
        {{"--lod", "--lod-ratios", "0.5,,0.2", "a.dae"}, "--lod-ratios needs numbers separated by commas, not \"0.5,,0.2\""},
        {{"--lod", "--lod-ratios", "half", "a.dae"}, "--lod-ratios needs numbers separated by commas, not \"half\""},
        {{"--lod", "--lod-ratios", "0.25,0.5", "a.dae"},
         "--lod-ratios 0.25,0.5: level-of-detail ratios must decrease strictly: 0.5 follows 0.25"},
        {{"--lod", "--lod-ratios", "0.5,0.5", "a.dae"},
         "--lod-ratios 0.5,0.5: level-of-detail ratios must decrease strictly: 0.5 follows 0.5"},
        {{"--lod", "--lod-ratios", "1,0.5", "a.dae"}, "--lod-ratios 1,0.5: level-of-detail ratio 1 is outside (0, 1)"},
        {{"--lod", "--lod-ratios", "0.5,0", "a.dae"}, "--lod-ratios 0.5,0: level-of-detail ratio 0 is outside (0, 1)"},
        {{"--lod", "--lod-ratios", "-0.5", "a.dae"}, "--lod-ratios -0.5: level-of-detail ratio -0.5 is outside (0, 1)"},
        {{"--lod", "--lod-ratios", "nan", "a.dae"}, "--lod-ratios nan: level-of-detail ratio nan is outside (0, 1)"},
        {{"--lod=yes", "a.dae"}, "option --lod takes no value"},
        {{"--allow-host", "http://cdn/", "a.dae"}, "--allow-host needs HOST or HOST:PORT (PORT from 1 to 65535), not \"http://cdn/\""},
        {{"--allow-host", "user@cdn", "a.dae"}, "--allow-host needs HOST or HOST:PORT (PORT from 1 to 65535), not \"user@cdn\""},
        {{"--allow-host", "cdn:", "a.dae"}, "--allow-host needs HOST or HOST:PORT (PORT from 1 to 65535), not \"cdn:\""},
        {{"--allow-host", "cdn:0", "a.dae"}, "--allow-host needs HOST or HOST:PORT (PORT from 1 to 65535), not \"cdn:0\""},
        {{"--allow-host", "cdn:65536", "a.dae"}, "--allow-host needs HOST or HOST:PORT (PORT from 1 to 65535), not \"cdn:65536\""},
        {{"--allow-host", "cdn/textures", "a.dae"}, "--allow-host needs HOST or HOST:PORT (PORT from 1 to 65535), not \"cdn/textures\""},
        {{"--allow-host", "cdn?x", "a.dae"}, "--allow-host needs HOST or HOST:PORT (PORT from 1 to 65535), not \"cdn?x\""},
        {{"--allow-host", "cdn:http", "a.dae"}, "--allow-host needs HOST or HOST:PORT (PORT from 1 to 65535), not \"cdn:http\""},
        {{"--allow-host", " ", "a.dae"}, "--allow-host needs HOST or HOST:PORT (PORT from 1 to 65535), not \" \""},
        {{"--shard", "3/2", "a.dae"}, "--shard needs K/N (whole numbers, 1 <= K <= N) or auto, not \"3/2\""},
        {{"--scene", "s.xml", "--shard", "1/2"}, "--shard splits a list of MODELs, not a --scene"},
        {{"--scene", "s.xml", "--list", "/dev/null"}, "give either MODELs or --scene, not both"},
        {{"--list", "/nonexistent/list.txt"}, "cannot read the list /nonexistent/list.txt: No such file or directory"},
        {{"--retry-from", "/nonexistent/r.json"}, "cannot read the report /nonexistent/r.json: No such file or directory"},
        {{"--merge-reports", "m.json"}, "--merge-reports needs at least one REPORT to merge (or --list)"},
        {{"--merge-reports", "m.json", "--shard", "1/2", "r.json"},
         "--merge-reports takes REPORTs and --list, not --scene, --shard or --retry-from"},
    };
    // Several rows expect the same text, so a failure is labelled with the arguments.
    for (const Case& c : cases)
    {
        const CommandLineOptions options = CommandLineOptions::Parse(c.arguments);
        EXPECT_EQ(options.action, CommandLineOptions::UsageError) << c.arguments.join(" ").toStdString();
        EXPECT_EQ(options.error, c.error) << c.arguments.join(" ").toStdString();
    }
}

// WorkerArguments puts --worker and the stage first, keeps the other options in their order and
// leaves a single model, which stands where the user's first model stood.
TEST(CommandLineOptions, WorkerGetsTheUsersArgumentsWithItsOneModel)
{
    // One user command line, the model picked for the worker (empty for a scene) and the arguments
    // the worker must get.
    struct Case
    {
        QStringList arguments;
        QString model;
        QStringList expected;
    };
    // In the first row b.dae moves to the place of a.dae, before --strict, although the user wrote
    // it last.
    const Case cases[] = {
        {{"--out", "o", "a.dae", "--strict", "b.dae"}, "b.dae", {"--worker", "S", "--out", "o", "b.dae", "--strict"}},
        // A "--" before the models still protects a model that looks like an option.
        {{"--jobs=2", "--", "-a.dae", "-b.dae"}, "-b.dae", {"--worker", "S", "--jobs=2", "--", "-b.dae"}},
        // The worker of a scene gets no MODEL.
        {{"--scene", "s.xml", "--verbose"}, "", {"--worker", "S", "--scene", "s.xml", "--verbose"}},
    };
    for (const Case& c : cases)
    {
        const CommandLineOptions options = CommandLineOptions::Parse(c.arguments);
        // This has to be an ASSERT: arguments built from a refused command line would tell nothing
        // about the worker.
        ASSERT_EQ(options.action, CommandLineOptions::Convert) << options.error.toStdString();
        const QStringList worker = options.WorkerArguments(c.model, "S");
        EXPECT_EQ(worker, c.expected) << worker.join(" ").toStdString();
        // The arguments go through Parse again, as they would in a worker. The stage must come
        // back as workerStage, and models must hold the one model, or none for a scene.
        const CommandLineOptions parsed = CommandLineOptions::Parse(worker);
        EXPECT_EQ(parsed.workerStage, "S");
        EXPECT_EQ(parsed.models, c.model.isEmpty() ? QStringList() : QStringList{c.model});
    }
}

// Models can come from the command line, from a list file and from an earlier report. They are
// joined into listedModels first, and only then does the shard pick the ones that go into models.
TEST(CommandLineOptions, ListsMakeOneWholeListWhoseShardIsConverted)
{
    QTemporaryDir work;
    const QString list = work.filePath("list.txt");
    // The comment and the blank line give no model, and -l2.dae is a model here, not an option.
    Write(list, "# the library\nl1.dae\n-l2.dae\n\nl3.dae\n");
    // One model for each status: only r1.dae was written, so --retry-from takes up the other
    // three.
    Write(work.filePath("run.json"), R"({"program": "velquor-avatar", "models": [
        {"model": "r1.dae", "status": "written"}, {"model": "r2.dae", "status": "failed"},
        {"model": "r3.dae", "status": "not run"}, {"model": "r4.dae", "status": "interrupted"}]})");
    // --shard stands before all the models it divides, so the split has to wait for the whole
    // list.
    const CommandLineOptions options = CommandLineOptions::Parse(
        {"--shard", "2/3", "--out", "o", "a.dae", "--list", list, "--retry-from=" + work.filePath("run.json"), "--strict"});
    ASSERT_EQ(options.action, CommandLineOptions::Convert) << options.error.toStdString();
    // Shard K/N takes every Nth model starting with the Kth, not a block of neighbours. For 2/3
    // those are positions 2 and 5 of these seven; the next would be 8.
    EXPECT_EQ(options.listedModels, QStringList({"a.dae", "l1.dae", "-l2.dae", "l3.dae", "r2.dae", "r3.dae", "r4.dae"}));
    // Positions 2, 5 of the whole list.
    EXPECT_EQ(options.models, QStringList({"l1.dae", "r2.dae"}));
    EXPECT_EQ(options.shard.Text(), "2/3");
    // No worker sees the list's options; a listed model comes after a "--".
    EXPECT_EQ(options.WorkerArguments("-l2.dae", "S"), QStringList({"--worker", "S", "--out", "o", "--strict", "--", "-l2.dae"}));
    // a.dae came from the command line, so it keeps its place before --strict and gets no "--".
    EXPECT_EQ(options.WorkerArguments("a.dae", "S"), QStringList({"--worker", "S", "--out", "o", "a.dae", "--strict"}));
    // The way back through Parse shows that the added "--" makes -l2.dae a model again.
    const CommandLineOptions worker = CommandLineOptions::Parse(options.WorkerArguments("-l2.dae", "S"));
    EXPECT_EQ(worker.models, QStringList({"-l2.dae"}));
    // A shard past the list's end converts nothing, and that is no usage error.
    const CommandLineOptions empty = CommandLineOptions::Parse({"--list", list, "--shard", "4/4"});
    // The list has three models, so the fourth of four shards is empty.
    EXPECT_EQ(empty.action, CommandLineOptions::Convert) << empty.error.toStdString();
    EXPECT_TRUE(empty.models.isEmpty());
    // Two stems alike anywhere in the whole list clash, whichever shard holds them.
    Write(list, "x/l1.dae\ny/l1.dae\n");
    // Shard 1/2 would hold x/l1.dae alone, so only a check over the whole list can find the clash.
    EXPECT_EQ(CommandLineOptions::Parse({"--list", list, "--shard", "1/2"}).action, CommandLineOptions::UsageError);

    // With --merge-reports the bare arguments are reports, and --list still fills listedModels.
    // The list holds the two models named l1.dae that were a usage error just above; here they are
    // accepted.
    const CommandLineOptions merge = CommandLineOptions::Parse({"--merge-reports", "m.json", "r1.json", "--list", list, "r2.json"});
    ASSERT_EQ(merge.action, CommandLineOptions::MergeReports) << merge.error.toStdString();
    EXPECT_EQ(merge.reportsToMerge, QStringList({"r1.json", "r2.json"}));
    EXPECT_EQ(merge.listedModels, QStringList({"x/l1.dae", "y/l1.dae"}));
    EXPECT_EQ(merge.mergeOutput, "m.json");
}

// Parse accepts --worker, but it is WorkerArguments that adds it, so the text for users leaves it
// out.
TEST(CommandLineOptions, HiddenOptionsStayOutOfTheUsageText)
{
    const QString usage = CommandLineOptions::UsageText();
    // contains looks for a substring, so a longer option that starts with --worker would fail here
    // too.
    for (const char* hidden : {"--worker"})
        EXPECT_FALSE(usage.contains(hidden)) << hidden;
    // The value names are part of the search, so renaming the N of "--jobs N" fails as well.
    for (const char* shown : {"--jobs N", "--max-memory BYTES", "--strict", "--report FILE"})
        EXPECT_TRUE(usage.contains(shown)) << shown;
}
