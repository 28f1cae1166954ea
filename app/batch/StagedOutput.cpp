/*
 * Builds a set of files under hidden temporary names in the output folder and then renames them to
 * their final names as one step of several. The staging methods add entries to one list, files,
 * which Commit and Discard work through. Commit first keeps aside what will be replaced, then
 * renames in list order; a failure midway undoes the renames already made in reverse. Commit and
 * Discard both leave the list empty, so the destructor's Discard removes only what was never
 * committed.
 */
#include "app/batch/StagedOutput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Temporary files are made private (0600); a published file gets the mode any new file of
// this process would get, so that other users and tools can read the result.
mode_t PublishedMode()
{
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0666
    // & ~022 = 0644.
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
    const int fd = CreateTemporary(fileName);
    if (fd < 0)
        return QString();
    // The caller writes by path, so the descriptor is not needed; the empty file stays and holds
    // the name.
    close(fd);
    return files.last().temporaryPath;
}

int StagedOutput::CreateTemporary(const QString& fileName)
{
    // Named after the start of the file's name only: a name near the system's limit of 255
    // bytes would not leave room for the rest.
    QByteArray path = QFile::encodeName(QDir(folder).filePath(QLatin1Char('.') + fileName.left(32) +
                                                              QStringLiteral(".XXXXXX.part")));
    // The 5 is the length of ".part", which follows the X's. The call writes the chosen letters
    // into path itself, so path names the real file afterwards: "skin.png" may become
    // ".skin.png.Ab12Cd.part".
    const int fd = mkostemps(path.data(), 5, O_CLOEXEC);
    if (fd < 0)
    {
        error = QStringLiteral("cannot create a file in %1: %2")
                    .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    // Listed only once the file exists, so that Discard removes it even when writing to it fails
    // later.
    files.append({QFile::decodeName(path), QDir(folder).filePath(fileName), QString()});
    return fd;
}

bool StagedOutput::AddBytes(const QString& fileName, const QByteArray& bytes)
{
    const int fd = CreateTemporary(fileName);
    if (fd < 0)
        return false;
    // The reason comes back as a value because close, called next in either case, may change
    // errno.
    const int writeError = WriteAll(fd, bytes);
    // The system's own reason ("No space left on device"); the part written goes with Discard.
    if (close(fd) != 0 || writeError != 0)
    {
        error = QStringLiteral("cannot write %1: %2")
                    .arg(QDir::toNativeSeparators(files.last().finalPath),
                         QString::fromLocal8Bit(std::strerror(writeError != 0 ? writeError : errno)));
        return false;
    }
    return true;
}

int StagedOutput::WriteAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    // A write may take fewer bytes than asked: of 10 bytes, a first write of 4 leaves done at 4
    // and the next starts there. A signal (EINTR) only repeats the write. A write of 0 bytes sets
    // no errno, so EIO stands for it. Empty content skips the loop and succeeds.
    while (done < bytes.size())
    {
        const ssize_t written = write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written > 0)
            done += written;
        else if (written == 0 || errno != EINTR)
            return written == 0 ? EIO : errno;
    }
    return 0;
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

// Nothing is opened or checked here. From now on the file belongs to this object, which deletes it
// from path unless Commit moves it.
void StagedOutput::Adopt(const QString& fileName, const QString& path)
{
    files.append({path, QDir(folder).filePath(fileName), QString()});
}

bool StagedOutput::Commit()
{
    // Every file to be replaced is kept before the first rename, so a failure here has not yet
    // touched a final name.
    if (!KeepReplacedFiles())
    {
        DropKept();
        Discard();
        return false;
    }
    for (int i = 0; i < files.size(); ++i)
    {
        const QByteArray temporaryPath = QFile::encodeName(files[i].temporaryPath);
        // rename(2) replaces an existing file in one step, which QFile::rename does not.
        const QByteArray finalPath = QFile::encodeName(files[i].finalPath);
        // The mode is set before the rename, so the file never appears under its final name while
        // still private.
        if (chmod(temporaryPath.constData(), PublishedMode()) != 0 ||
            std::rename(temporaryPath.constData(), finalPath.constData()) != 0)
        {
            error = QStringLiteral("cannot write %1: %2")
                        .arg(QDir::toNativeSeparators(files[i].finalPath), QString::fromLocal8Bit(std::strerror(errno)));
            // Entry i was not placed, so only those before it are undone: with i = 2, entry 1 and
            // then entry 0.
            PutBack(i);
            DropKept();
            Discard();
            return false;
        }
    }
    // The temporary names are gone after the renames; with the list empty, a later Discard has
    // nothing to do.
    files.clear();
    DropKept();
    return true;
}

bool StagedOutput::KeepReplacedFiles()
{
    for (int i = 0; i < files.size(); ++i)
    {
        StagedFile& file = files[i];
        const QByteArray finalPath = QFile::encodeName(file.finalPath);
        // lstat looks at a symbolic link itself, not at its target, because rename would replace
        // the link.
        struct stat status{};
        // What is no file (a folder) is not replaced: its rename fails.
        if (lstat(finalPath.constData(), &status) != 0 || !(S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)))
            continue;
        // Made on first need, so a result that replaces nothing creates no extra folder.
        if (keptFolder.isEmpty())
        {
            QTemporaryDir kept(QDir(folder).filePath(QStringLiteral(".velquor-avatar-replaced-XXXXXX")));
            // The folder must outlive this local object; DropKept removes it.
            kept.setAutoRemove(false);
            if (!kept.isValid())
            {
                error = QStringLiteral("cannot create a folder in %1: %2")
                            .arg(QDir::toNativeSeparators(folder), kept.errorString());
                return false;
            }
            keptFolder = kept.path();
        }
        // A second name of the same file costs nothing; where that is not allowed (an immutable
        // file), a copy.
        const QString keptPath = QDir(keptFolder).filePath(QString::number(i));
        // Unlike a move, this leaves the old file under its final name until the rename in Commit
        // replaces it.
        if (link(finalPath.constData(), QFile::encodeName(keptPath).constData()) != 0 && !QFile::copy(file.finalPath, keptPath))
        {
            error = QStringLiteral("cannot keep %1 aside while it is replaced: %2")
                        .arg(QDir::toNativeSeparators(file.finalPath), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // Left empty when nothing was there before, which tells PutBack to delete the placed file
        // instead of restoring one.
        file.keptPath = keptPath;
    }
    return true;
}

void StagedOutput::PutBack(int placed)
{
    QStringList lost;
    for (int i = placed - 1; i >= 0; --i)
    {
        const QByteArray finalPath = QFile::encodeName(files[i].finalPath);
        const bool restored = files[i].keptPath.isEmpty()
                                  ? unlink(finalPath.constData()) == 0
                                  : std::rename(QFile::encodeName(files[i].keptPath).constData(), finalPath.constData()) == 0;
        if (!restored)
            lost << QDir::toNativeSeparators(files[i].finalPath) + QStringLiteral(" (") +
                        QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')');
    }
    // Appended, so Commit must have set its own message before calling this.
    error += lost.isEmpty() ? QStringLiteral("; nothing was replaced")
                            : QStringLiteral("; cannot put back what these replaced: ") + lost.join(QStringLiteral(", "));
}

void StagedOutput::DropKept()
{
    if (!keptFolder.isEmpty())
        QDir(keptFolder).removeRecursively();
    keptFolder.clear();
}

void StagedOutput::Discard()
{
    // Entries that Commit already renamed no longer exist under their temporary paths, so removing
    // them does nothing.
    for (const StagedFile& file : files)
        QFile::remove(file.temporaryPath);
    files.clear();
}
