#include "app/batch/StageCommitter.h"

#include "app/batch/MaterialScriptText.h"
#include "app/batch/ReportJson.h"
#include "app/batch/StagedOutput.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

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

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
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
    if (!outcome.preview.isEmpty())
        outcome.report["preview"] = sheetName.value(outcome.preview);
    if ((!renames.isEmpty() || !outcome.preview.isEmpty()) && !RewriteStaged(stageFolder, outcome, renames))
        return false;

    StagedOutput output(folder);
    QStringList finalFiles;
    for (const QString& file : outcome.files)
    {
        const bool named = textures.contains(file) || file == outcome.preview;
        if (!named)
            output.Adopt(file, QDir(stageFolder).filePath(file));
        else if (moves.contains(file))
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

bool StageCommitter::RewriteStaged(const QString& stageFolder, AvatarOutcome& outcome,
                                   const QMap<QString, QString>& renames)
{
    const QDir stage(stageFolder);
    const QString cannotRewrite = QStringLiteral("cannot rewrite the staged files of %1").arg(outcome.stem);
    if (!renames.isEmpty())
    {
        const QString materialPath = stage.filePath(outcome.stem + QStringLiteral(".material"));
        QFile material(materialPath);
        if (!material.open(QIODevice::ReadOnly))
        {
            error = QStringLiteral("cannot read the staged %1: %2").arg(material.fileName(), material.errorString());
            return false;
        }
        const QString script = RenamedScript(QString::fromUtf8(material.readAll()), renames);
        material.close();
        outcome.report = RenamedReport(outcome.report, renames);
        if (!WriteFile(materialPath, script.toUtf8()))
        {
            error = cannotRewrite;
            return false;
        }
    }
    if (WriteFile(stage.filePath(outcome.stem + QStringLiteral(".json")), ReportJsonText(outcome.report)))
        return true;
    error = cannotRewrite;
    return false;
}
