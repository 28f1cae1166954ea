/*
 * Gathers each message a console signals as one entry of a list that tests read or filter by
 * prefix.
 */
#include "tests/support/LogCapture.h"

#include "platform/host/ConsoleAPI.h"

LogCapture::LogCapture(ConsoleAPI* console)
{
    connect(console, &ConsoleAPI::Printed, this, &LogCapture::OnPrinted);
}

QStringList LogCapture::LinesStartingWith(const QString& prefix) const
{
    QStringList result;
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            result << line;
    return result;
}

void LogCapture::OnPrinted(const QString& message)
{
    QString line = message;
    // Only one line feed is cut: "a\n\n" is kept as "a\n".
    if (line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    lines << line;
}
