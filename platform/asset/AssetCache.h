#pragma once

#include "platform/asset/CacheValidators.h"

#include <QString>

// The host's cache of asset data: one directory holding one file per asset name.
class AssetCache
{
public:
    // Uses directory, creating it when missing (logs an error when it cannot be created); with
    // makeNow false, only once something is to be kept there.
    explicit AssetCache(const QString& directory, bool makeNow = true);
    // Creates the directory of a cache made with makeNow false, the first time it is called;
    // true when the directory exists.
    bool MakeDirectory();

    // The directory of the environment variable VELQUOR_ASSET_CACHE when it is set, otherwise
    // "assetcache" in the user's cache location.
    static QString DefaultDirectory();

    // The absolute path of the cache directory, with a trailing slash.
    QString CacheDirectory() const { return cacheDirectory; }
    // The path of the cache file of an asset name: one file directly inside the cache directory,
    // named by the escaped reference without a URL's user name and password (a long one
    // shortened and made unique by its hash), ending in the reference's suffix.
    QString CacheFilePath(const QString& assetRef) const;
    // True when a cached copy of assetRef exists.
    bool Contains(const QString& assetRef) const;
    // Removes the cache file of assetRef and its validators if there are any; nothing outside the
    // cache is touched.
    void DeleteAsset(const QString& assetRef);

    // The validators stored with the cached copy of assetRef; empty when there are none.
    CacheValidators Validators(const QString& assetRef) const;
    // Stores the validators of assetRef's cached copy (empty ones remove those stored); false with
    // a warning when they cannot be written.
    bool StoreValidators(const QString& assetRef, const CacheValidators& validators);

private:
    // The file name of an asset name's cached copy, inside the cache directory: one name per
    // reference (apart from its login), ending in the reference's suffix.
    static QString FileName(const QString& assetRef);
    // assetRef as one file name, "$" and "~" escaped with the characters a file name cannot hold.
    static QString EscapedName(const QString& assetRef);
    // The longest start of an escaped name within bytes of UTF-8 that ends between escapes.
    static QString NamePrefix(const QString& name, int bytes);
    // The suffix of the reference's last path segment (".dae"); empty when it has none of up to
    // ten letters and digits.
    static QString ReferenceSuffix(const QString& assetRef);
    // The file that holds the validators of assetRef's cached copy.
    QString ValidatorsFilePath(const QString& assetRef) const;

    QString cacheDirectory;
    bool made; // the directory was created, or creating it was tried
};
