// The manual page is kept by hand beside the program; this keeps it in step with --help.
#include "tests/integration/program/ProgramRunner.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace
{
// Every match of pattern's first group in text, without the roff escapes of hyphens.
QSet<QString> Captures(const QString& text, const QString& pattern)
{
    QSet<QString> found;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern, QRegularExpression::MultilineOption).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(1).remove(QLatin1Char('\\'));
    return found;
}

QString Listed(QSet<QString> names)
{
    QStringList list = names.values();
    list.sort();
    return list.join(", ");
}
} // namespace

TEST(ManPage, ListsExactlyTheOptionsOfHelp)
{
    QFile page(VELQUOR_SOURCE_DIR "/app/velquor-avatar.1");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString roff = QString::fromUtf8(page.readAll());
    const ProgramRun help = ProgramRun::Avatar({"--help"}, VELQUOR_BINARY_DIR);
    ASSERT_EQ(help.exitCode, 0) << help.output.toStdString();

    // An option's entry in the page: ".TP" then ".B \-\-name" or ".BR \-\-name ...".
    const QSet<QString> inPage = Captures(roff, QStringLiteral("^\\.TP\\n\\.BR? ((?:\\\\-)+[a-z\\\\-]+)"));
    const QSet<QString> inHelp = Captures(help.output, QStringLiteral("^  (--[a-z-]+)"));
    ASSERT_FALSE(inHelp.isEmpty()) << help.output.toStdString();
    EXPECT_EQ(Listed(inHelp - inPage), QString()) << "options of --help missing from app/velquor-avatar.1";
    EXPECT_EQ(Listed(inPage - inHelp), QString()) << "options in app/velquor-avatar.1 that --help does not list";

    const ProgramRun version = ProgramRun::Avatar({"--version"}, VELQUOR_BINARY_DIR);
    EXPECT_TRUE(roff.contains("\"VelquorComponents " + version.output.trimmed().section(' ', 1) + "\""))
        << "the page's version differs from " << version.output.toStdString();
}
