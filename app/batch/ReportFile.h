#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// A run report on disk: read back for merging and retrying, written whole or not at all.
struct ReportFile
{
    // The run report in file; false with error set when it cannot be read or is no report of
    // velquor-avatar.
    static bool Read(const QString& file, QJsonObject& report, QString& error);
    // Writes text to file: a stream (streamFd, or an existing file that is no regular file: a
    // FIFO, a terminal) takes it as it comes; a file is replaced whole or left as it was.
    // streamFd -1: none. False with error set when it cannot be written.
    static bool Write(const QString& file, const QByteArray& text, int streamFd, QString& error);
    // For a report on standard output ("-"): a copy of standard output for the report, which
    // from now on is standard error, so that the report is all standard output carries.
    static int TakeStandardOutput();
};
