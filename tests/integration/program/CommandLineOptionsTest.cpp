/*
 * Checks how CommandLineOptions::Parse turns a list of arguments into an options value. One test
 * reads back the fields of accepted command lines; the other walks a table of rejected ones and
 * compares the error text word for word. Parse reports a bad command line through its result:
 * action becomes UsageError and error holds the message.
 */
#include "app/CommandLineOptions.h"

#include <gtest/gtest.h>

TEST(CommandLineOptions, AcceptedForms)
{
    // A lone model leaves everything else at its default, so this block, with the checks on plain
    // further down, pins the defaults. Changing one in the program means changing it here.
    const CommandLineOptions plain = CommandLineOptions::Parse({"model.dae"});
    EXPECT_EQ(plain.action, CommandLineOptions::Convert);
    EXPECT_EQ(plain.model, "model.dae");
    EXPECT_EQ(plain.outputFolder, ".");
    EXPECT_EQ(plain.timeoutSeconds, 120.0);
    EXPECT_FALSE(plain.verbose || plain.quiet || plain.preview || plain.check);
    EXPECT_EQ(plain.previewSize, 256);
    EXPECT_TRUE(plain.textureRoot.isEmpty());

    // Values come both ways, as the next argument and after an equals sign. The bare "--" ends the
    // options, so "--odd-name.dae" is taken as the model and not refused as an unknown option.
    const CommandLineOptions full = CommandLineOptions::Parse({"--out", "dir", "--timeout=2.5", "--plugin=/x/lib.so", "--quiet",
                                                               "--check", "--texture-root", "/up", "--", "--odd-name.dae"});
    EXPECT_EQ(full.action, CommandLineOptions::Convert);
    EXPECT_EQ(full.outputFolder, "dir");
    // 2.5 is exact in binary, as are the other seconds compared here, so plain equality needs no
    // tolerance.
    EXPECT_EQ(full.timeoutSeconds, 2.5);
    EXPECT_EQ(full.pluginPath, "/x/lib.so");
    EXPECT_EQ(full.textureRoot, "/up");
    EXPECT_TRUE(full.quiet);
    EXPECT_TRUE(full.check);
    EXPECT_EQ(full.model, "--odd-name.dae");

    // A scene file takes the place of the model: the action is still Convert and model stays
    // empty.
    const CommandLineOptions scene = CommandLineOptions::Parse({"--scene", "s.xml", "--verbose"});
    EXPECT_EQ(scene.action, CommandLineOptions::Convert);
    EXPECT_EQ(scene.sceneFile, "s.xml");
    EXPECT_TRUE(scene.model.isEmpty());

    const CommandLineOptions web = CommandLineOptions::Parse({"--cache", "c", "--max-download=64M", "--ca-file", "ca.pem",
                                                              "--network-timeout", "0.5", "https://host/a.dae"});
    EXPECT_EQ(web.action, CommandLineOptions::Convert);
    EXPECT_EQ(web.model, "https://host/a.dae");
    EXPECT_EQ(web.cacheFolder, "c");
    // M counts in powers of 1024: 64M is 64 << 20 = 67108864 bytes.
    EXPECT_EQ(web.maxDownloadBytes, 64ll << 20);
    EXPECT_EQ(web.caFile, "ca.pem");
    EXPECT_EQ(web.networkTimeoutSeconds, 0.5);
    EXPECT_EQ(plain.maxDownloadBytes, 512ll << 20);
    EXPECT_EQ(plain.networkTimeoutSeconds, 30.0);
    EXPECT_TRUE(plain.cacheFolder.isEmpty() && plain.caFile.isEmpty());
    // No suffix means bytes, and a small k works like a capital: "2k" is 2 * 1024 = 2048. The ll
    // is needed twice over: 3 << 30 does not fit a 32-bit int, and the pairs must share one type
    // for the list to be deduced.
    for (const auto& bytes : {std::make_pair("1000", 1000ll), std::make_pair("2k", 2048ll), std::make_pair("3G", 3ll << 30)})
        EXPECT_EQ(CommandLineOptions::Parse({"--max-download", bytes.first, "a.dae"}).maxDownloadBytes, bytes.second)
            << bytes.first;

    // 32 and 1024 are the ends of the accepted range; the table of errors below has 31 and 1025.
    const CommandLineOptions preview = CommandLineOptions::Parse({"--preview", "--preview-size=32", "a.dae"});
    EXPECT_EQ(preview.action, CommandLineOptions::Convert);
    EXPECT_TRUE(preview.preview);
    EXPECT_EQ(preview.previewSize, 32);
    // The size comes before --preview here, so whether --preview is there can be judged only once
    // all the arguments are read.
    EXPECT_EQ(CommandLineOptions::Parse({"a.dae", "--preview-size", "1024", "--preview"}).previewSize, 1024);

    // Help and version win over everything else, including bad arguments after them.
    EXPECT_EQ(CommandLineOptions::Parse({"--version", "a", "b"}).action, CommandLineOptions::ShowVersion);
    EXPECT_EQ(CommandLineOptions::Parse({"--version", "--help"}).action, CommandLineOptions::ShowHelp);
}

TEST(CommandLineOptions, UsageErrorsSayWhatIsWrong)
{
    struct Case
    {
        // As Parse takes them, without the program's name in front.
        QStringList arguments;
        const char* error;
    };
    // Some rows turn on how values are taken. An option swallows the next argument whatever it
    // looks like: "-1" is a bad number of seconds, not an unknown option, and "--cache a.dae" uses
    // up the model, so none is left. 9999999999G is about 1.07e19 bytes, above the 9.22e18 a
    // signed 64-bit number holds, and must be refused rather than wrap round.
    const Case cases[] = {
        {{}, "no MODEL given (or --scene FILE.xml)"},
        {{"a.dae", "b.dae"}, "one MODEL at most, got 2"},
        {{"--scene", "s.xml", "a.dae"}, "give either MODEL or --scene, not both"},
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
    };
    for (const Case& c : cases)
    {
        const CommandLineOptions options = CommandLineOptions::Parse(c.arguments);
        // The joined arguments name the row that failed, and EXPECT lets the remaining rows run.
        EXPECT_EQ(options.action, CommandLineOptions::UsageError) << c.arguments.join(" ").toStdString();
        EXPECT_EQ(options.error, c.error) << c.arguments.join(" ").toStdString();
    }
}
