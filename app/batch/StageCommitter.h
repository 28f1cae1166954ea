#pragma once

#include "app/batch/TextureFileNamer.h"
#include "app/contract/AvatarOutcome.h"

#include <QMap>
#include <QString>

class StagedOutput;

// Moves what workers staged into the output folder, one written avatar at a time, after the
// worker ended well, and writes the avatar's STEM.material and STEM.json from its outcome.
// Texture files are named against everything already in the folder: a different file of a
// taken name gets a suffix (its material script and STEM.json then name the new file), and a
// file the folder already holds is not written again. Runs into one folder at the same time
// commit one after the other: the caller holds the folder's lock.
class StageCommitter
{
public:
    // folder: the output folder, which holds the stage folders.
    explicit StageCommitter(const QString& folder);

    // Puts the files of outcome (written, staged in stageFolder) into the folder and sets
    // outcome.files to the names of its files there, and outcome.report to what its STEM.json
    // holds. False with error set when a file cannot be read, written or moved. textureNames
    // maps a texture's stage name to its name in the folder; it carries over between avatars
    // of one stage folder, and is left as it was by a failure.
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
    // Stages one of outcome's files that is not a texture or the sheet into output: STEM.material
    // from outcome.materials with the renamed textures (stage name -> folder name), STEM.json
    // from outcome.report, any other as the worker staged it. False with error set.
    bool StageFile(const QString& stageFolder, const QString& file, const AvatarOutcome& outcome,
                   const QMap<QString, QString>& renames, StagedOutput& output);

    QString folder;
    QString error;
};
