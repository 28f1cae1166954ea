#pragma once

#include <QString>

// An exclusive lock on a folder (flock on the folder itself, so nothing is written for it),
// held until the object goes or the process ends, however it ends. Runs into one output
// folder take it while they name and move files there, so that two of them never take one
// name for two files; the parent holds one on each of its stage folders, so that a later run
// knows which stage folders no live process owns.
class FolderLock
{
public:
    // Locks folder, waiting for another holder to let go unless wait is false. Held tells
    // whether the lock is held; when it is not, Error says why (empty: another process holds it).
    explicit FolderLock(const QString& folder, bool wait = true);
    ~FolderLock();

    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return fd >= 0; }
    const QString& Error() const { return error; }

private:
    int fd = -1;
    QString error;
};
