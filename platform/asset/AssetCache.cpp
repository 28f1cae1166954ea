/*
 * Maps asset references to files in one directory and keeps the HTTP validators of each copy in a
 * subfolder. FileName gives a copy and its validators the same name, which is what pairs them. The
 * class never writes the copies: a download saves to CacheFilePath, and StoreValidators follows
 * once that has succeeded. Nothing is indexed in memory, so each query reflects what is on disk at
 * that moment.
 */
#include "platform/asset/AssetCache.h"

#include "framework/asset/AssetRefParsing.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "platform/host/TextWithoutCredentials.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace
{
// Validators live apart from the cached copies; no sanitised reference of a download is this name.
const char* const validatorsFolder = ".validators";
// StoreValidators writes these prefixes and Validators looks for them, space included; changing
// one makes the files already on disk unreadable.
const QByteArray entityTagKey = "ETag: ";
const QByteArray lastModifiedKey = "Last-Modified: ";
// File systems allow 255 bytes per name; the rest leaves room for a temporary suffix while writing.
const int longestFileName = 160;
// A shortened name takes at most 100 bytes of prefix, "~" and 40 hex digits of SHA-1: 141 bytes,
// within the limit of 160.
const int keptPrefix = 100; // bytes

// A header value that fits on one line of the validators file.
bool StorableValue(const QByteArray& value)
{
    // A line break inside a value would cut it short when Validators splits the file into lines.
    return !value.contains('\n') && !value.contains('\r');
}
} // namespace

AssetCache::AssetCache(const QString& directory)
{
    const QString absolute = QDir::cleanPath(QDir(directory.trimmed()).absolutePath());
    if (!QDir().mkpath(absolute))
        LogError("AssetCache: Cannot create the cache directory \"" + absolute + "\".");
    // cleanPath drops a trailing slash except for the root, so "/tmp/cache" gains one and "/"
    // stays as it is. The other methods append file names directly and rely on it.
    cacheDirectory = absolute.endsWith('/') ? absolute : absolute + "/";
}

QString AssetCache::DefaultDirectory()
{
    // A value of blanks only counts as unset. A relative one is resolved by the constructor
    // against the working directory.
    const QString configured = qEnvironmentVariable("VELQUOR_ASSET_CACHE").trimmed();
    if (!configured.isEmpty())
        return configured;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/assetcache";
}

QString AssetCache::FileName(const QString& assetRef)
{
    // A URL's password would otherwise lie on disk in the clear; the request still sends it.
    const QString name = AssetRefToFileName(TextWithoutCredentials(assetRef));
    // Measured in UTF-8 bytes, not characters: 100 two-byte letters count as 200 and are
    // shortened.
    if (name.toUtf8().size() <= longestFileName)
        return name;
    // Long URLs (signed query strings) would not fit; the hash keeps two of them apart.
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
    QString prefix = name.left(keptPrefix);
    // left() counted UTF-16 units, so the prefix may still exceed 100 bytes; 100 two-byte letters
    // are cut to 50 here. The hash covers the full name, so cutting loses no distinction.
    while (prefix.toUtf8().size() > keptPrefix)
        prefix.chop(1);
    return prefix + "~" + QString::fromLatin1(hash);
}

QString AssetCache::CacheFilePath(const QString& assetRef) const
{
    return cacheDirectory + FileName(assetRef);
}

QString AssetCache::ValidatorsFilePath(const QString& assetRef) const
{
    return cacheDirectory + validatorsFolder + "/" + FileName(assetRef);
}

bool AssetCache::Contains(const QString& assetRef) const
{
    return QFileInfo(CacheFilePath(assetRef)).isFile();
}

void AssetCache::DeleteAsset(const QString& assetRef)
{
    // A failure on one file does not stop the removal of the other, and files that do not exist
    // are passed over without a warning.
    for (const QString& path : {CacheFilePath(assetRef), ValidatorsFilePath(assetRef)})
        if (QFileInfo(path).isFile() && !QFile::remove(path))
            LogWarning("AssetCache::DeleteAsset: Cannot delete the cached copy \"" + path + "\".");
}

CacheValidators AssetCache::Validators(const QString& assetRef) const
{
    CacheValidators validators;
    QFile file(ValidatorsFilePath(assetRef));
    // No file is the ordinary case for a copy without validators; the empty result makes the next
    // request fetch the whole file.
    if (!file.open(QIODevice::ReadOnly))
        return validators;
    for (const QByteArray& line : file.readAll().split('\n'))
    {
        if (line.startsWith(entityTagKey))
            validators.entityTag = line.mid(entityTagKey.size());
        else if (line.startsWith(lastModifiedKey))
            validators.lastModified = line.mid(lastModifiedKey.size());
    }
    return validators;
}

bool AssetCache::StoreValidators(const QString& assetRef, const CacheValidators& validators)
{
    const QString path = ValidatorsFilePath(assetRef);
    QByteArray content;
    if (!validators.entityTag.isEmpty() && StorableValue(validators.entityTag))
        content += entityTagKey + validators.entityTag + "\n";
    if (!validators.lastModified.isEmpty() && StorableValue(validators.lastModified))
        content += lastModifiedKey + validators.lastModified + "\n";
    // Validators left from an earlier copy must go, or the next request would ask the server about
    // a version that is no longer the one cached.
    if (content.isEmpty())
        return !QFileInfo(path).isFile() || QFile::remove(path);

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a reader
    // never meets half-written validators.
    QSaveFile file(path);
    if (QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
        file.write(content) == content.size() && file.commit())
        return true;
    LogWarning("AssetCache::StoreValidators: Cannot write \"" + path + "\": " + file.errorString() +
               "; the cached copy will be downloaded again next time.");
    // A failed save leaves the old file standing, and that one describes the previous copy, so it
    // is removed too.
    QFile::remove(path);
    return false;
}
