#include "framework/FrameworkInstance.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "platform/host/ConsoleAPI.h"
#include "platform/host/ConsoleWidget.h"
#include "tests/support/TestFramework.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace
{
// Runs fn with standard output pointed at a pseudo terminal and returns what it printed.
std::string CaptureTerminalOutput(const std::function<void()>& fn)
{
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return "openpty failed";
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    fn();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(slave);
    // The terminal may hand the lines over in pieces: read until it is empty (with the last
    // slave descriptor closed, read then fails).
    std::string output;
    char buffer[512];
    for (ssize_t n; (n = read(master, buffer, sizeof(buffer))) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    close(master);
    return output;
}
} // namespace

TEST(Logging, ChannelMaskFiltersAndLinesCarryTheirPrefix)
{
    TestFramework framework;
    framework->Console()->SetEnabledLogChannels(LogChannelError | LogChannelInfo);
    LogError("x");
    LogWarning("w");
    LogDebug(std::string("d"));
    LogInfo("ready");
    EXPECT_EQ(framework.Log().Lines(), QStringList({"Error: x", "ready"}));

    framework.Log().Clear();
    framework->Console()->SetEnabledLogChannels(LogChannelAll);
    LogWarning(QStringLiteral("w"));
    LogDebug("d");
    EXPECT_EQ(framework.Log().Lines(), QStringList({"Warning: w", "Debug: d"}));
}

TEST(Logging, PrintedLinesReadBackAsTheirChannelAndMessage)
{
    TestFramework framework;
    framework->Console()->SetEnabledLogChannels(LogChannelAll);
    LogError("Warning: a message that begins like another channel's line");
    LogWarning("w");
    LogDebug("");
    LogInfo("ready: Error: x");
    const QStringList lines = framework.Log().Lines();
    ASSERT_EQ(lines.size(), 4);
    const struct
    {
        LogChannel channel;
        QString message;
    } expected[] = {{LogChannelError, "Warning: a message that begins like another channel's line"},
                    {LogChannelWarning, "w"},
                    {LogChannelDebug, ""},
                    {LogChannelInfo, "ready: Error: x"}};
    for (int i = 0; i < 4; ++i)
    {
        const LogLine parsed = ParseLogLine(lines[i]);
        EXPECT_EQ(parsed.channel, expected[i].channel) << i;
        EXPECT_EQ(parsed.message, expected[i].message) << i;
    }

    // Only the exact prefix at the line's start tells a channel.
    for (const QString line : {"Errors: x", "Error:x", " Error: x", "error: x", "Information", ""})
    {
        const LogLine parsed = ParseLogLine(line);
        EXPECT_EQ(parsed.channel, LogChannelInfo) << line.toStdString();
        EXPECT_EQ(parsed.message, line) << line.toStdString();
    }
}

TEST(Logging, HostDefaultLeavesDebugOff)
{
    ConsoleAPI console;
    EXPECT_EQ(console.EnabledLogChannels(), u32(LogChannelError | LogChannelWarning | LogChannelInfo));
}

TEST(Logging, WithoutFrameworkEverythingGoesToStandardOutput)
{
    ASSERT_EQ(FrameworkInstance(), nullptr);
    testing::internal::CaptureStdout();
    LogDebug("y");
    LogInfo("z");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Debug: y\nz\n");
}

TEST(Logging, ColoursOnlyOnATerminalAndResetsAfterEveryLine)
{
    ASSERT_EQ(FrameworkInstance(), nullptr);
    EXPECT_EQ(CaptureTerminalOutput([] { LogError("x"); }), "\033[1;31mError: x\r\n\033[0m");
    EXPECT_EQ(CaptureTerminalOutput([] { LogWarning("w"); }), "\033[1;33mWarning: w\r\n\033[0m");
    EXPECT_EQ(CaptureTerminalOutput([] { LogInfo("i"); }), "i\r\n\033[0m");

    testing::internal::CaptureStdout();
    LogError("x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: x\n");
}

TEST(ConsoleAPI, PrintAddsALineFeedOnlyWhenMissing)
{
    QTemporaryDir dir;
    ConsoleAPI console;
    const QString logPath = dir.filePath("log.txt");
    ASSERT_TRUE(console.SetLogFile(logPath));
    testing::internal::CaptureStdout();
    console.Print("one");
    console.Print("two\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "one\ntwo\n");
    // Flushed after every line: readable while the console still has it open.
    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("one\ntwo\n"));
}

TEST(ConsoleAPI, UrlLoginsReachNoOutput)
{
    const struct
    {
        const char* line;
        const char* shown;
    } cases[] = {
        {"Error: [VelquorVadaRuravIzizod]: Failed to import http://user:secret@host/a.dae from memory.",
         "Error: [VelquorVadaRuravIzizod]: Failed to import http://host/a.dae from memory."},
        {"VaroRarari: \"https://user:secret@host:8443/a.dae\" and \"http://other:pass@b.example/c.png\"",
         "VaroRarari: \"https://host:8443/a.dae\" and \"http://b.example/c.png\""},
        {"Warning: http://host/v@2/a.dae", "Warning: http://host/v@2/a.dae"},
        {"Debug: mail bob@example.com about local://user@a.dae", "Debug: mail bob@example.com about local://user@a.dae"},
        {"plain line\n", "plain line\n"},
    };
    QTemporaryDir dir;
    ConsoleAPI console;
    ConsoleWidget widget;
    console.SetConsoleWidget(&widget);
    ASSERT_TRUE(console.SetLogFile(dir.filePath("log.txt")));
    QStringList printed;
    QObject::connect(&console, &ConsoleAPI::Printed, [&](const QString& line) { printed << line; });
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const QString shown = QString::fromUtf8(c.shown);
        const QString shownLine = shown.endsWith('\n') ? shown : shown + '\n';
        printed.clear();
        widget.TextDisplay()->clear();
        const qint64 logged = QFileInfo(dir.filePath("log.txt")).size();
        testing::internal::CaptureStdout();
        console.Print(QString::fromUtf8(c.line));
        EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStdout()), shownLine);
        EXPECT_EQ(printed, QStringList{shown});
        EXPECT_EQ(widget.TextDisplay()->toPlainText().trimmed(), shown.trimmed());
        QFile file(dir.filePath("log.txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        file.seek(logged);
        EXPECT_EQ(QString::fromUtf8(file.readAll()), shownLine);
    }
}

TEST(ConsoleWidget, ColorizeLogLineFirstMatchWins)
{
    const struct
    {
        const char* line;
        const char* expected;
    } cases[] = {
        {"Error: a&lt;b", "<FONT COLOR=\"#FF3300\">Error: a&lt;b</FONT>"},
        {"Warning: x", "<FONT COLOR=\"#FFFF00\">Warning: x</FONT>"},
        {"Debug: x", "<FONT COLOR=\"#999999\">Debug: x</FONT>"},
        {"Warning: mentions Debug: too", "<FONT COLOR=\"#999999\">Warning: mentions Debug: too</FONT>"},
        {"Error: last line\n", "<FONT COLOR=\"#FF3300\">Error: last line\n</FONT>"},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
    {
        QString line = QString::fromUtf8(c.line);
        ConsoleWidget::ColorizeLogLine(line);
        EXPECT_EQ(line.toStdString(), c.expected) << c.line;
    }
}

TEST(ConsoleWidget, PrintedLinesReachTheWindowEscaped)
{
    ConsoleAPI console;
    ConsoleWidget widget;
    console.SetConsoleWidget(&widget);
    testing::internal::CaptureStdout();
    console.Print("Error: a<b\n");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(widget.TextDisplay()->toPlainText().trimmed(), "Error: a<b");
}
