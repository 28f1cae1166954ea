#pragma once

#include "app/AvatarOutcome.h"

#include <QString>
#include <QVector>

// What a worker process and the program that started it agree on: the progress lines among
// the worker's output, the record of outcomes it leaves in its stage folder, and its exit statuses.
class WorkerProtocol
{
public:
    // Exit status of a worker that ran out of memory under its limit.
    static const int memoryExhaustedStatus = 3;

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
