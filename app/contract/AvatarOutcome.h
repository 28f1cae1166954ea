#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What became of one avatar: told by a worker to the program that started it, and kept for
// the summary and the report.
struct AvatarOutcome
{
    QString source;      // the appearance reference (the MODEL as given)
    QString stem;        // the stem of its files
    bool written = false; // its files were written (status "written"; else "failed")
    QString reason;      // why it failed; empty when written
    QStringList files;   // the files written, in writing order
    QString preview;     // the preview sheet among them; empty without
    QJsonObject report;  // the content of STEM.json; empty when nothing was written
    double seconds = 0.0; // time from its start until it settled
};
