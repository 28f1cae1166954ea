#include "app/batch/StageCommitter.h"

#include "app/batch/MaterialScriptText.h"
#include "app/batch/ReportJson.h"
#include "app/batch/StagedOutput.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace
{
// report with its materials' texture lists renamed.
QJsonObject RenamedReport(QJsonObject report, const QMap<QString, QString>& renames)
{
    QJsonArray materials;
    for (const QJsonValue& value : report.value("materials").toArray())
    {
        QJsonObject material = value.toObject();
        QJsonArray textures;
        for (const QJsonValue& texture : material.value("textures").toArray())
            textures.append(renames.value(texture.toString(), texture.toString()));
        material["textures"] = textures;
        materials.append(material);
    }
    report["materials"] = materials;
    return report;
}

// script with its texture lines renamed all at once (through stand-in names, so that a
// rename to a name that is itself renamed is not applied twice).
QString RenamedScript(QString script, const QMap<QString, QString>& renames)
{
    int n = 0;
    for (auto it = renames.cbegin(); it != renames.cend(); ++it)
        script = MaterialScriptText::RenameTexture(script, it.key(), QStringLiteral("\x01%1").arg(n++));
    n = 0;
    for (auto it = renames.cbegin(); it != renames.cend(); ++it)
        script = MaterialScriptText::RenameTexture(script, QStringLiteral("\x01%1").arg(n++), it.value());
    return script;
}
} // namespace

StageCommitter::StageCommitter(const QString& outputFolder) :
    folder(outputFolder)
{
}

bool StageCommitter::Commit(const QString& stageFolder, AvatarOutcome& outcome, QMap<QString, QString>& textureNames)
{
    const QStringList textures = ReportTextures(outcome.report);
    // Names are taken from what the folder holds now, which another run may have changed since
    // this one's last commit.
    TextureFileNamer namer(folder);
    QMap<QString, QString> names = textureNames;
    QMap<QString, QString> moves;
    if (!NameFiles(stageFolder, textures, namer, QString(), names, moves))
        return false;
    // The sheet is named as a texture is, so that it never replaces one; but it replaces the
    // avatar's own earlier sheet.
    QMap<QString, QString> sheetName;
    if (!outcome.preview.isEmpty() &&
        !NameFiles(stageFolder, {outcome.preview}, namer, EarlierSheet(outcome.stem), sheetName, moves))
        return false;
    QMap<QString, QString> renames;
    for (const QString& texture : textures)
        if (names.value(texture) != texture)
            renames[texture] = names.value(texture);
    if (!renames.isEmpty())
        outcome.report = RenamedReport(outcome.report, renames);
    if (!outcome.preview.isEmpty())
        outcome.report["preview"] = sheetName.value(outcome.preview);

    StagedOutput output(folder);
    QStringList finalFiles;
    for (const QString& file : outcome.files)
    {
        const bool named = textures.contains(file) || file == outcome.preview;
        if (!named && !StageFile(stageFolder, file, outcome, renames, output))
            return false;
        if (named && moves.contains(file))
            output.Adopt(moves.value(file), QDir(stageFolder).filePath(file));
        finalFiles << (file == outcome.preview ? sheetName.value(file) : names.value(file, file));
    }
    // Textures another avatar of this stage brought, or that the folder held already.
    for (const QString& texture : textures)
        if (!finalFiles.contains(names.value(texture)))
            finalFiles.insert(qMax(0, finalFiles.size() - 1), names.value(texture));
    if (!output.Commit())
    {
        error = output.Error();
        return false;
    }
    outcome.files = finalFiles;
    if (!outcome.preview.isEmpty())
        outcome.preview = sheetName.value(outcome.preview);
    textureNames = names;
    return true;
}

bool StageCommitter::StageFile(const QString& stageFolder, const QString& file, const AvatarOutcome& outcome,
                               const QMap<QString, QString>& renames, StagedOutput& output)
{
    // The files that name the textures and the sheet are written here, with the names just
    // given; the worker's own files move as they are.
    bool written = true;
    if (file == outcome.stem + QStringLiteral(".material"))
        written = output.AddBytes(file, RenamedScript(outcome.materials, renames).toUtf8());
    else if (file == outcome.stem + QStringLiteral(".json"))
        written = output.AddBytes(file, ReportJsonText(outcome.report));
    else
        output.Adopt(file, QDir(stageFolder).filePath(file));
    if (!written)
        error = output.Error();
    return written;
}

QString StageCommitter::EarlierSheet(const QString& stem) const
{
    QFile report(QDir(folder).filePath(stem + QStringLiteral(".json")));
    if (!report.open(QIODevice::ReadOnly))
        return QString();
    return QJsonDocument::fromJson(report.readAll()).object().value("preview").toString();
}

bool StageCommitter::NameFiles(const QString& stageFolder, const QStringList& files, TextureFileNamer& namer,
                               const QString& replaceable, QMap<QString, QString>& names, QMap<QString, QString>& moves)
{
    for (const QString& staged : files)
    {
        if (names.contains(staged))
            continue;
        QFile file(QDir(stageFolder).filePath(staged));
        if (!file.open(QIODevice::ReadOnly))
        {
            error = QStringLiteral("cannot read the staged file %1: %2").arg(staged, file.errorString());
            return false;
        }
        bool present = false;
        const QString name = namer.Claim(staged, file.readAll(), present, replaceable);
        names[staged] = name;
        if (!present)
            moves[staged] = name;
    }
    return true;
}
