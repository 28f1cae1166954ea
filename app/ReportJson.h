#pragma once

#include <QByteArray>
#include <QJsonObject>

// The indented JSON text of an avatar report or a run report, its keys in reading order (source first,
// messages last) rather than the alphabetical order of QJsonDocument; arrays of plain values
// stay on one line.
QByteArray ReportJsonText(const QJsonObject& report);
