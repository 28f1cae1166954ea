/*
 * Reads and writes run reports as JSON files. Read accepts a file if it parses and carries the
 * expected program name and a models array. Write sends text straight to a descriptor for streams,
 * and through StagedOutput for regular or new files. The descriptor from TakeStandardOutput can
 * serve as streamFd.
 */
#include "app/batch/ReportFile.h"

#include "app/batch/StagedOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

bool ReportFile::Read(const QString& file, QJsonObject& report, QString& error)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
    {
        error = QStringLiteral("cannot read the report %1: %2").arg(file, input.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &parseError);
    // On a parse error the document is null, so report becomes an empty object.
    report = document.object();
    if (parseError.error != QJsonParseError::NoError)
        error = QStringLiteral("the report %1 is no JSON: %2 at byte %3")
                    .arg(file, parseError.errorString(), QString::number(parseError.offset));
    else if (report.value("program").toString() != QLatin1String("velquor-avatar") || !report.value("models").isArray())
        error = QStringLiteral("%1 is no report of velquor-avatar (it has no \"program\" and \"models\" of one)").arg(file);
    else
        return true;
    return false;
}

bool ReportFile::Write(const QString& file, const QByteArray& text, int streamFd, QString& error)
{
    const QFileInfo target(file);
    // A folder takes this branch too, and open then fails on it.
    if (streamFd >= 0 || (target.exists() && !target.isFile()))
    {
        const int fd = streamFd >= 0 ? streamFd : open(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
        const int failure = fd < 0 ? errno : StagedOutput::WriteAll(fd, text);
        // A descriptor passed in by the caller stays open.
        if (fd >= 0 && fd != streamFd)
            close(fd);
        if (failure == 0)
            return true;
        error = QStringLiteral("cannot write the report %1: %2").arg(file, QString::fromLocal8Bit(std::strerror(failure)));
        return false;
    }
    // Follows links, so the file behind a link is the one written. The canonical path is empty for
    // a file that does not exist yet.
    const QString canonical = target.canonicalFilePath();
    const QFileInfo resolved(canonical.isEmpty() ? target.absoluteFilePath() : canonical);
    StagedOutput output(resolved.absolutePath());
    if (output.AddBytes(resolved.fileName(), text) && output.Commit())
        return true;
    error = output.Error();
    return false;
}

int ReportFile::TakeStandardOutput()
{
    // Copied first, because dup2 closes the descriptor it replaces.
    const int fd = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    return fd;
}
