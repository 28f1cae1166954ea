/*
 * Maps asset names to references and to files of one directory; FilePathForName returns a path
 * only after Contains has accepted it.
 */
#include "platform/asset/LocalAssetStorage.h"

#include <QDir>

LocalAssetStorage::LocalAssetStorage(const QString& storageDirectory, const QString& storageName) :
    directory(QDir::cleanPath(QDir(storageDirectory).absolutePath())),
    name(storageName),
    readRule(directory)
{
}

QString LocalAssetStorage::FullRefForName(const QString& assetName) const
{
    return "local://" + assetName;
}

QString LocalAssetStorage::FilePathForName(const QString& relativeName) const
{
    if (relativeName.trimmed().isEmpty() || QDir::isAbsolutePath(relativeName))
        return QString();
    // Cleaning folds climbs before the check: under "/data", "a/../../b" becomes "/b", which lies
    // outside.
    const QString path = QDir::cleanPath(directory + "/" + relativeName);
    return Contains(path) ? path : QString();
}

bool LocalAssetStorage::Contains(const QString& absolutePath) const
{
    return readRule.AllowsInside(QDir::cleanPath(absolutePath));
}
