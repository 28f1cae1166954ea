#include "platform/asset/AssetCache.h"

#include "framework/asset/AssetRefParsing.h"
#include "framework/diagnostics/LoggingFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

AssetCache::AssetCache(const QString& directory)
{
    const QString absolute = QDir::cleanPath(QDir(directory.trimmed()).absolutePath());
    if (!QDir().mkpath(absolute))
        LogError("AssetCache: Cannot create the cache directory \"" + absolute + "\".");
    cacheDirectory = absolute.endsWith('/') ? absolute : absolute + "/";
}

QString AssetCache::DefaultDirectory()
{
    const QString configured = qEnvironmentVariable("VELQUOR_ASSET_CACHE").trimmed();
    if (!configured.isEmpty())
        return configured;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/assetcache";
}

QString AssetCache::CacheFilePath(const QString& assetRef) const
{
    return cacheDirectory + AssetRefToFileName(assetRef);
}

void AssetCache::DeleteAsset(const QString& assetRef)
{
    const QString path = CacheFilePath(assetRef);
    if (QFileInfo(path).isFile() && !QFile::remove(path))
        LogWarning("AssetCache::DeleteAsset: Cannot delete the cached copy \"" + path + "\".");
}
