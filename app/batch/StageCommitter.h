#pragma once

#include "app/batch/TextureFileNamer.h"
#include "app/contract/AvatarOutcome.h"

#include <QMap>
#include <QString>

// Moves what workers staged into the output folder, one written avatar at a time, after the
// worker ended well. Texture files are named against everything already in the folder: a
// different file of a taken name gets a suffix (its material script and STEM.json then name
// the new file), and a file the folder already holds is not written again. Runs into one
// folder at the same time commit one after the other: the caller holds the folder's lock.
class StageCommitter
{
public:
    // folder: the output folder, which holds the stage folders.
    explicit StageCommitter(const QString& folder);

    // Moves the files of outcome (written, staged in stageFolder) into the folder and sets
    // outcome.files to the names of its files there. False with error set when a file cannot
    // be read or moved. textureNames maps a texture's stage name to its name in the folder; it
    // carries over between avatars of one stage folder, and is left as it was by a failure.
    bool Commit(const QString& stageFolder, AvatarOutcome& outcome, QMap<QString, QString>& textureNames);
    // Why Commit failed.
    const QString& Error() const { return error; }

private:
    // Names the staged files (textures, the sheet) in the folder through namer, a file free to
    // replace the one called replaceable; names maps a stage name to the folder's, and those to
    // move go into moves too. False with error set when one cannot be read.
    bool NameFiles(const QString& stageFolder, const QStringList& files, TextureFileNamer& namer,
                   const QString& replaceable, QMap<QString, QString>& names, QMap<QString, QString>& moves);
    // The sheet the folder's STEM.json of stem names (the avatar's earlier one); empty for none.
    QString EarlierSheet(const QString& stem) const;
    // Rewrites the staged STEM.json of outcome as its report is now, and its material script
    // for renamed textures (stage name -> folder name).
    bool RewriteStaged(const QString& stageFolder, AvatarOutcome& outcome, const QMap<QString, QString>& renames);

    QString folder;
    QString error;
};
