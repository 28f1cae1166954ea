#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What became of one avatar: told by a worker to the program that started it, and kept for
// the summary and the report. Each of the avatar's files has one writer: the worker stages what
// it converted (STEM.mesh, STEM.skeleton, the textures, the sheet), and the program writes
// STEM.material and STEM.json from materials and report once it has named the textures and the
// sheet in the output folder. (The worker's preview draws with a STEM.material of its own,
// which stays in the stage folder.)
struct AvatarOutcome
{
    QString source;      // the appearance reference (the MODEL as given)
    QString stem;        // the stem of its files
    bool written = false; // its files were written (status "written"; else "failed")
    QString reason;      // why it failed; empty when written
    QStringList files;   // the avatar's files, in writing order
    QString preview;     // the preview sheet among them; empty without
    QJsonObject report;  // the content of STEM.json; empty when nothing was written
    QString materials;   // the content of STEM.material, its textures named as the worker staged them
    double seconds = 0.0; // time from its start until it settled
};
