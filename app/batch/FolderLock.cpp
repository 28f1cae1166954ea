/*
 * Ties the lock to an open descriptor of the folder, so closing that descriptor in the destructor
 * releases it.
 */
#include "app/batch/FolderLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FolderLock::FolderLock(const QString& folder, bool wait)
{
    // O_CLOEXEC keeps a program started from here from inheriting the descriptor and holding the
    // lock on.
    const int opened = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int result = opened < 0 ? -1 : 0;
    // Signals the program catches interrupt a wait; the caller notices them afterwards.
    while (opened >= 0 && (result = flock(opened, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR)
        ;
    if (result == 0)
    {
        fd = opened;
        return;
    }
    // Must run before close, which may change errno; a failed open is reported here too.
    if (errno != EWOULDBLOCK)
        error = QStringLiteral("cannot lock %1: %2")
                    .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(errno)));
    if (opened >= 0)
        close(opened);
}

FolderLock::~FolderLock()
{
    if (fd >= 0)
        close(fd);
}
