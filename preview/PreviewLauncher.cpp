#include "preview/PreviewLauncher.h"

#include "app/process/Subprocess.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "preview/VirtualDisplay.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace
{
// A guard against a helper that hangs; the sheet of a large avatar takes seconds.
const double helperSeconds = 600.0;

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
        const LogLine parsed = ParseLogLine(line);
        if (parsed.channel == LogChannelError || parsed.channel == LogChannelWarning)
            LogWarning(parsed.message);
        else if (parsed.channel == LogChannelDebug)
            LogDebug(parsed.message);
        else
            LogInfo(parsed.message);
    }
}

double NowSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Reads the helper's output and errors until it has ended; false when that takes past the guard.
bool ReadUntilEnd(Subprocess& helper, QByteArray& output, QByteArray& errors)
{
    const double deadline = NowSeconds() + helperSeconds;
    while (!helper.Ended())
    {
        std::vector<pollfd> fds;
        for (int fd : {helper.OutputFd(), helper.ErrorFd()})
            if (fd >= 0)
                fds.push_back({fd, POLLIN, 0});
        const double left = deadline - NowSeconds();
        if (left <= 0.0)
            return false;
        // With both pipes ended, it is about to end: look again shortly.
        if (Subprocess::WaitForPipes(fds, fds.empty() ? std::min(left, 0.01) : left, nullptr) > 0)
        {
            helper.ReadOutput(output);
            helper.ReadErrors(errors);
        }
    }
    // What it wrote just before it ended.
    while (helper.ReadOutput(output) || helper.ReadErrors(errors))
    {
    }
    return true;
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
    VirtualDisplay display;
    if (!display.Open())
    {
        Warn(stem, display.Error());
        return false;
    }
    // In this process's group, so that the helper ends with the worker.
    Subprocess::Options options;
    options.separateErrors = true;
    const QProcessEnvironment environment = display.Environment();
    for (const QString& name : environment.keys())
        options.variables.emplace_back(name.toStdString(), environment.value(name).toLocal8Bit().toStdString());
    Subprocess process;
    int error = 0;
    if (!process.Start(QFile::encodeName(helper),
                       {QFile::encodeName(folder), QFile::encodeName(stem), QByteArray::number(cellSize)}, options, error))
    {
        Warn(stem, QStringLiteral("cannot start %1: %2").arg(helper, QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    QByteArray output;
    QByteArray errors;
    const bool finished = ReadUntilEnd(process, output, errors);
    Relay(output, errors);
    if (!finished)
    {
        process.Kill();
        process.Wait();
        Warn(stem, QStringLiteral("the renderer did not finish"));
        return false;
    }
    const Subprocess::Exit exit = process.Wait();
    if (exit.signal != 0)
    {
        Warn(stem, QStringLiteral("the renderer crashed"));
        return false;
    }
    return exit.exitStatus == 0;
}
