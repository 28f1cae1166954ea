/*
 * Picks the worker executable to start: a regular file beside the running program wins, otherwise
 * a path relative to that folder, fixed at build time.
 */
#include "app/WorkerProgramPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString WorkerProgramPath()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString beside = programFolder.filePath(QStringLiteral("velquor-avatar-worker"));
    if (QFileInfo(beside).isFile())
        return beside;
    return QDir::cleanPath(programFolder.filePath(QStringLiteral(VELQUOR_WORKER_RELATIVE_DIR "/velquor-avatar-worker")));
}
