#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

// The indented JSON text of an avatar report or a run report, its keys in reading order (source first,
// messages last) rather than the alphabetical order of QJsonDocument; arrays of plain values
// stay on one line.
QByteArray ReportJsonText(const QJsonObject& report);

// The texture file names that an avatar report's materials name, each once, in order.
QStringList ReportTextures(const QJsonObject& report);

// A deviation of the check as its lines and the summary show it: three significant digits.
QString CheckFigureText(double deviation);

// A few lines summing up an avatar report: submeshes, vertices, bones, animations with their
// lengths, materials, textures, the check's largest deviations (when it ran), warnings and
// errors, then every error and warning line.
QStringList ReportSummary(const QJsonObject& report);

// The summary's lines of one avatar of a run: "source: status: reason" when it was not
// written, else what its avatar report sums up (nothing without one).
QStringList OutcomeSummary(const QString& source, const QString& status, const QString& reason, const QJsonObject& report);

// The summary's first line: how many of the avatars were written, in how long.
QString SummaryHeadline(int written, int avatars, double seconds);

// The summary's last line: the run's warnings and errors.
QString MessagesLine(int warnings, int errors);
