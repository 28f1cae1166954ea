/*
 * Checks a model by its name and, when it is local, by its file's metadata, without opening it.
 * The first check that fails decides the message.
 */
#include "app/batch/ModelRefusal.h"

#include "app/batch/ReferenceFileName.h"
#include "importer/ModelFormat.h"

#include <QDir>
#include <QFileInfo>

namespace
{
// The file a MODEL names on this machine; empty for a URL or a storage reference.
QString LocalFile(const QString& model)
{
    if (model.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return model.mid(7);
    return model.contains(QLatin1String("://")) ? QString() : model;
}
} // namespace

QString ModelRefusal(const QString& model)
{
    const QFileInfo file(LocalFile(model));
    const QString shown = file.filePath().isEmpty() ? model : QDir::toNativeSeparators(file.absoluteFilePath());
    // Comes before the format check so that a folder named "a.dae" is reported as a folder.
    if (!file.filePath().isEmpty() && file.isDir())
        return QStringLiteral("cannot read %1: it is a folder, not a model file").arg(shown);
    if (ModelFormatFromRef(ReferenceFileName(model)) == ModelFormat::Unknown)
        return QStringLiteral("cannot convert %1: velquor-avatar reads COLLADA (.dae), glTF 2.0 (.gltf, .glb) and "
                              "VRM (.vrm) files only (a model saved under another name converts once renamed so)")
            .arg(shown);
    // isFile keeps a missing file, whose size is also 0, from being called empty.
    if (!file.filePath().isEmpty() && file.isFile() && file.size() == 0)
        return QStringLiteral("cannot read %1: the file is empty").arg(shown);
    return QString();
}
