/*
 * Runs the preview helper as a child process and turns its outcome into a bool and log lines.
 * Render finds the helper, opens a display, starts the helper with that display in its
 * environment, waits, passes on what it printed and then judges how it ended. Failures found here
 * are logged as warnings that name the avatar; a non-zero exit code just gives false, as the
 * helper's own output has been relayed by then.
 */
#include "preview/PreviewLauncher.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "preview/VirtualDisplay.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace
{
// A guard against a helper that hangs; the sheet of a large avatar takes seconds.
const int helperMilliseconds = 600000;

void Warn(const QString& stem, const QString& message)
{
    LogWarning(QStringLiteral("velquor-avatar: no preview of %1: %2").arg(stem, message));
}

// Passes each line of the helper's standard output on at its channel; its errors become
// warnings. What the libraries print on standard error is shown as debug lines.
void Relay(const QByteArray& output, const QByteArray& libraryOutput)
{
    for (const QString& line : QString::fromLocal8Bit(libraryOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        LogDebug(QStringLiteral("velquor-preview: ") + line);
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    {
        // mid drops the prefix, 7 characters here and 9 for a warning: "Error: no mesh" is logged
        // as the warning "no mesh".
        if (line.startsWith(QLatin1String("Error: ")))
            LogWarning(line.mid(7));
        else if (line.startsWith(QLatin1String("Warning: ")))
            LogWarning(line.mid(9));
        else if (line.startsWith(QLatin1String("Debug: ")))
            LogDebug(line.mid(7));
        else
            LogInfo(line);
    }
}
} // namespace

QString PreviewLauncher::HelperProgram()
{
    const QFileInfo helper(QCoreApplication::applicationDirPath() + QStringLiteral("/velquor-preview"));
    // A file that is there but cannot be executed counts as missing.
    return helper.isFile() && helper.isExecutable() ? helper.absoluteFilePath() : QString();
}

bool PreviewLauncher::Render(const QString& folder, const QString& stem, int cellSize)
{
    const QString helper = HelperProgram();
    if (helper.isEmpty())
    {
        Warn(stem, QStringLiteral("the helper program velquor-preview is not installed"));
        return false;
    }
    // Declared before the process, so it is destroyed after it and a private server outlives the
    // helper.
    VirtualDisplay display;
    if (!display.Open())
    {
        Warn(stem, display.Error());
        return false;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Merged over the system environment, so the helper keeps PATH and the other variables.
    environment.insert(display.Environment());
    process.setProcessEnvironment(environment);
    process.start(helper, {folder, stem, QString::number(cellSize)});
    if (!process.waitForStarted())
    {
        Warn(stem, QStringLiteral("cannot start %1: %2").arg(helper, process.errorString()));
        return false;
    }
    const bool finished = process.waitForFinished(helperMilliseconds);
    // Relayed before the checks below, so that the output of a helper that hung or crashed still
    // reaches the log.
    Relay(process.readAllStandardOutput(), process.readAllStandardError());
    if (!finished)
    {
        process.kill();
        // Waits for the killed child to end, since a QProcess must not be destroyed while its
        // program runs.
        process.waitForFinished();
        Warn(stem, QStringLiteral("the renderer did not finish"));
        return false;
    }
    // Checked first because exitCode means something only after a normal exit.
    if (process.exitStatus() != QProcess::NormalExit)
    {
        Warn(stem, QStringLiteral("the renderer crashed"));
        return false;
    }
    return process.exitCode() == 0;
}
