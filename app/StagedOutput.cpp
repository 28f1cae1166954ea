/*
 * Keeps a list of temporary and final paths, filled by the Add methods, TemporaryPathFor and
 * Adopt. Commit works from the front and drops an entry only after its rename succeeded, so the
 * list always names what is still unpublished and Discard can delete just that. Files renamed
 * before a failure stay in place.
 */
#include "app/StagedOutput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace
{
// Temporary files are made private (0600); a published file gets the mode any new file of
// this process would get, so that other users and tools can read the result.
mode_t PublishedMode()
{
    // umask can only be read by setting it, so the old mask is put back at once. A mask of 022
    // gives mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}
} // namespace

StagedOutput::StagedOutput(const QString& outputFolder) :
    folder(outputFolder)
{
}

StagedOutput::~StagedOutput()
{
    Discard();
}

QString StagedOutput::TemporaryPathFor(const QString& fileName)
{
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral(".%1.XXXXXX.part").arg(fileName)));
    // Otherwise the file would be deleted when this local object goes out of scope.
    file.setAutoRemove(false);
    if (!file.open())
    {
        error = QStringLiteral("cannot create a file in %1: %2").arg(QDir::toNativeSeparators(folder), file.errorString());
        return QString();
    }
    const QString path = file.fileName();
    // Recorded before the caller writes any content, so a failed write is still cleaned up by
    // Discard.
    files.append({path, QDir(folder).filePath(fileName)});
    return path;
}

bool StagedOutput::AddBytes(const QString& fileName, const QByteArray& bytes)
{
    const QString path = TemporaryPathFor(fileName);
    if (path.isEmpty())
        return false;
    QFile file(path);
    // The flush brings out errors, such as a full disk, that a buffered write does not show yet.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
    {
        error = QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(files.last().finalPath), file.errorString());
        return false;
    }
    return true;
}

bool StagedOutput::AddCopy(const QString& fileName, const QString& sourcePath)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
    {
        error = QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(sourcePath), source.errorString());
        return false;
    }
    return AddBytes(fileName, source.readAll());
}

void StagedOutput::Adopt(const QString& fileName, const QString& path)
{
    // Nothing on disk is touched until Commit or Discard.
    files.append({path, QDir(folder).filePath(fileName)});
}

bool StagedOutput::Commit()
{
    while (!files.isEmpty())
    {
        const StagedFile file = files.first();
        const QByteArray temporaryPath = QFile::encodeName(file.temporaryPath);
        // rename(2) replaces an existing file in one step, which QFile::rename does not.
        const QByteArray finalPath = QFile::encodeName(file.finalPath);
        // The mode is set before the rename, so the file already has it when it appears under its
        // final name.
        if (chmod(temporaryPath.constData(), PublishedMode()) != 0 ||
            std::rename(temporaryPath.constData(), finalPath.constData()) != 0)
        {
            error = QStringLiteral("cannot write %1: %2")
                        .arg(QDir::toNativeSeparators(file.finalPath), QString::fromLocal8Bit(std::strerror(errno)));
            Discard();
            return false;
        }
        files.removeFirst();
    }
    return true;
}

void StagedOutput::Discard()
{
    for (const StagedFile& file : files)
        QFile::remove(file.temporaryPath);
    files.clear();
}
