#include "app/CommandLineOptions.h"

#include <gtest/gtest.h>

TEST(CommandLineOptions, AcceptedForms)
{
    const CommandLineOptions plain = CommandLineOptions::Parse({"model.dae"});
    EXPECT_EQ(plain.action, CommandLineOptions::Convert);
    EXPECT_EQ(plain.model, "model.dae");
    EXPECT_EQ(plain.outputFolder, ".");
    EXPECT_EQ(plain.timeoutSeconds, 120.0);
    EXPECT_FALSE(plain.verbose || plain.quiet);
    EXPECT_TRUE(plain.textureRoot.isEmpty());

    const CommandLineOptions full = CommandLineOptions::Parse(
        {"--out", "dir", "--timeout=2.5", "--plugin=/x/lib.so", "--quiet", "--texture-root", "/up", "--",
         "--odd-name.dae"});
    EXPECT_EQ(full.action, CommandLineOptions::Convert);
    EXPECT_EQ(full.outputFolder, "dir");
    EXPECT_EQ(full.timeoutSeconds, 2.5);
    EXPECT_EQ(full.pluginPath, "/x/lib.so");
    EXPECT_EQ(full.textureRoot, "/up");
    EXPECT_TRUE(full.quiet);
    EXPECT_EQ(full.model, "--odd-name.dae");

    const CommandLineOptions scene = CommandLineOptions::Parse({"--scene", "s.xml", "--verbose"});
    EXPECT_EQ(scene.action, CommandLineOptions::Convert);
    EXPECT_EQ(scene.sceneFile, "s.xml");
    EXPECT_TRUE(scene.model.isEmpty());

    // Help and version win over everything else, including bad arguments after them.
    EXPECT_EQ(CommandLineOptions::Parse({"--version", "a", "b"}).action, CommandLineOptions::ShowVersion);
    EXPECT_EQ(CommandLineOptions::Parse({"--version", "--help"}).action, CommandLineOptions::ShowHelp);
}

TEST(CommandLineOptions, UsageErrorsSayWhatIsWrong)
{
    struct Case
    {
        QStringList arguments;
        const char* error;
    };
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
        {{"--quiet", "--verbose", "a.dae"}, "--verbose and --quiet exclude each other"},
    };
    for (const Case& c : cases)
    {
        const CommandLineOptions options = CommandLineOptions::Parse(c.arguments);
        EXPECT_EQ(options.action, CommandLineOptions::UsageError) << c.arguments.join(" ").toStdString();
        EXPECT_EQ(options.error, c.error) << c.arguments.join(" ").toStdString();
    }
}
