#pragma once

#include "app/contract/AvatarOutcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

// What a worker process and the program that started it agree on: how a worker started ahead of
// its task gets its arguments, the progress lines among the worker's output, the record of
// outcomes it leaves in its stage folder, and its exit statuses.
class WorkerProtocol
{
public:
    // Exit status of a worker that ran out of memory under its limit.
    static const int memoryExhaustedStatus = 3;
    // The only argument of a worker started before its task is known ("standby"): it reads its
    // arguments from its standard input, and ends at once when that closes empty.
    static constexpr const char* standbyOption = "--standby";
    // The environment variable with the program's process id, set for every worker it starts:
    // a worker ends when that process does.
    static constexpr const char* parentVariable = "VELQUOR_AVATAR_PARENT";

    // The arguments (in the system's encoding, as on a command line) as a standby worker reads
    // them: each followed by a zero byte.
    static QByteArray ArgumentBytes(const std::vector<QByteArray>& arguments);
    // Reads arguments from fd up to its end, decoded as Qt decodes a command line's.
    static QStringList ReadArguments(int fd);

    // The output line that tells what the worker does now ("reading", "converting", "writing"),
    // with a fraction from 0 to 1 or below 0 when it is not known.
    static QString ProgressLine(const QString& stage, double fraction);
    // True when line is a progress line; stage and fraction are then set.
    static bool ParseProgress(const QString& line, QString& stage, double& fraction);

    // Writes the outcomes into stageFolder; false when the record cannot be written.
    static bool WriteRecord(const QString& stageFolder, const QVector<AvatarOutcome>& outcomes);
    // Reads the outcomes a worker left in stageFolder; false with error set when there is no
    // readable record.
    static bool ReadRecord(const QString& stageFolder, QVector<AvatarOutcome>& outcomes, QString& error);
};
