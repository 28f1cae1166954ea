#pragma once

#include <QString>

// The host's cache of asset data: one directory holding one file per asset name.
class AssetCache
{
public:
    // Uses (and creates when missing) directory; logs an error when it cannot be created.
    explicit AssetCache(const QString& directory);

    // The directory of the environment variable VELQUOR_ASSET_CACHE when it is set, otherwise
    // "assetcache" in the user's cache location.
    static QString DefaultDirectory();

    // The absolute path of the cache directory, with a trailing slash.
    QString CacheDirectory() const { return cacheDirectory; }
    // The path of the cache file of an asset name: one file directly inside the cache directory.
    QString CacheFilePath(const QString& assetRef) const;
    // Removes the cache file of assetRef if there is one; nothing outside the cache is touched.
    void DeleteAsset(const QString& assetRef);

private:
    QString cacheDirectory;
};
