/*
 * Turns arguments, progress and outcomes into bytes, lines and a JSON file, and back again, for a
 * worker and the program that started it. ArgumentBytes and ReadArguments are the two ends of a
 * pipe, ProgressLine and ParseProgress those of the worker's output, WriteRecord and ReadRecord
 * those of a file in the stage folder. The halves of a pair run in different processes, so a
 * change of format has to be made in both.
 */
#include "app/contract/WorkerProtocol.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>

#include <unistd.h>

namespace
{
// The closing space belongs to the prefix: ParseProgress cuts off exactly this length to reach the
// stage.
const char* const progressPrefix = "velquor-avatar-progress: ";
const char* const recordFile = "outcomes.json";

QJsonObject ToJson(const AvatarOutcome& outcome)
{
    return QJsonObject{{"source", outcome.source},   {"stem", outcome.stem},
                       {"written", outcome.written}, {"reason", outcome.reason},
                       {"files", QJsonArray::fromStringList(outcome.files)}, {"preview", outcome.preview},
                       {"report", outcome.report},   {"materials", outcome.materials},
                       {"seconds", outcome.seconds}};
}

// Reads the keys that ToJson writes. A missing key or one of another type gives the type's empty
// value, so an entry without "written" counts as failed.
AvatarOutcome FromJson(const QJsonObject& json)
{
    AvatarOutcome outcome;
    outcome.source = json.value("source").toString();
    outcome.stem = json.value("stem").toString();
    outcome.written = json.value("written").toBool();
    outcome.reason = json.value("reason").toString();
    for (const QJsonValue& file : json.value("files").toArray())
        outcome.files << file.toString();
    outcome.preview = json.value("preview").toString();
    outcome.report = json.value("report").toObject();
    outcome.materials = json.value("materials").toString();
    outcome.seconds = json.value("seconds").toDouble();
    return outcome;
}
} // namespace

// The arguments -o and out become 7 bytes, 3 and 4 with their zeros. An empty argument keeps its
// place as a lone zero byte, and an empty list gives no bytes.
QByteArray WorkerProtocol::ArgumentBytes(const std::vector<QByteArray>& arguments)
{
    QByteArray bytes;
    for (const QByteArray& argument : arguments)
        bytes += argument + '\0';
    return bytes;
}

// Returns only once every write end of the pipe is closed, which is why HandOver closes its own
// after writing.
QStringList WorkerProtocol::ReadArguments(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    for (;;)
    {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        bytes.append(buffer, static_cast<int>(count));
    }
    QStringList arguments;
    // Takes only what a zero byte ends: from a, zero, zero, b come "a" and an empty argument, and
    // the unfinished b is dropped.
    for (int start = 0, end = 0; (end = bytes.indexOf('\0', start)) >= 0; start = end + 1)
        arguments << QString::fromLocal8Bit(bytes.constData() + start, end - start);
    return arguments;
}

// stage must hold no space, since ParseProgress splits there. The fraction keeps two decimals:
// 0.456 is sent as 0.46.
QString WorkerProtocol::ProgressLine(const QString& stage, double fraction)
{
    return QLatin1String(progressPrefix) + stage + QLatin1Char(' ') + QString::number(fraction, 'f', 2);
}

bool WorkerProtocol::ParseProgress(const QString& line, QString& stage, double& fraction)
{
    if (!line.startsWith(QLatin1String(progressPrefix)))
        return false;
    const QStringList words = line.mid(static_cast<int>(qstrlen(progressPrefix))).trimmed().split(QLatin1Char(' '));
    stage = words.value(0);
    // A line without a fraction gives -1, "not known"; one that is no number gives 0.
    fraction = words.value(1, QStringLiteral("-1")).toDouble();
    return true;
}

bool WorkerProtocol::WriteRecord(const QString& stageFolder, const QVector<AvatarOutcome>& outcomes)
{
    QJsonArray list;
    for (const AvatarOutcome& outcome : outcomes)
        list.append(ToJson(outcome));
    // Written beside and renamed, so that the parent never reads half a record; not synced to
    // disk (a sync costs 1 to 30 ms): the parent reads it at once, and the stage folder is
    // temporary.
    const QDir stage(stageFolder);
    const QString partPath = stage.filePath(QStringLiteral("%1.part").arg(recordFile));
    const QByteArray bytes = QJsonDocument(list).toJson(QJsonDocument::Compact);
    QFile file(partPath);
    // The flush counts too: write may only fill QFile's buffer, and a full disk then shows here,
    // before the rename.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written && QFile::rename(partPath, stage.filePath(recordFile));
}

bool WorkerProtocol::ReadRecord(const QString& stageFolder, QVector<AvatarOutcome>& outcomes, QString& error)
{
    QFile file(QDir(stageFolder).filePath(recordFile));
    if (!file.open(QIODevice::ReadOnly))
    {
        error = QStringLiteral("the worker left no record of its work");
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isArray())
    {
        error = QStringLiteral("the worker's record is unreadable: %1").arg(parseError.errorString());
        return false;
    }
    // Cleared only once the record has parsed, so a failed read leaves the caller's list as it
    // was.
    outcomes.clear();
    for (const QJsonValue& value : document.array())
        outcomes.append(FromJson(value.toObject()));
    return true;
}
