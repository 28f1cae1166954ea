#include "platform/asset/AssetCache.h"

#include "framework/asset/AssetRefParsing.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "platform/host/TextWithoutCredentials.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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

// Validators longer than this are not kept: sent back, a huge one makes servers refuse every
// later request (431), and real ones are a few dozen bytes.
const int longestValidator = 4096;

// A header value that fits on one line of the validators file and in a request.
bool StorableValue(const QByteArray& value)
{
    return !value.contains('\n') && !value.contains('\r') && value.size() <= longestValidator;
}
} // namespace

AssetCache::AssetCache(const QString& directory, bool makeNow) :
    made(false)
{
    const QString absolute = QDir::cleanPath(QDir(directory.trimmed()).absolutePath());
    cacheDirectory = absolute.endsWith('/') ? absolute : absolute + "/";
    if (makeNow)
        MakeDirectory();
}

bool AssetCache::MakeDirectory()
{
    if (!made && !QDir().mkpath(cacheDirectory))
        LogError("AssetCache: Cannot create the cache directory \"" + QDir::cleanPath(cacheDirectory) + "\".");
    made = true;
    return QFileInfo(cacheDirectory).isDir();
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
    const QString name = EscapedName(TextWithoutCredentials(assetRef));
    // The importer tells the format by its file's suffix: a name that would not end in the
    // reference's own (a query after it, or the hash of a long name) gets it after a bare "~",
    // which no escaped name holds.
    const QString suffix = ReferenceSuffix(assetRef);
    const QString ending = suffix.isEmpty() || name.endsWith(suffix) ? QString() : "~" + suffix;
    if ((name + ending).toUtf8().size() <= longestFileName)
        return name + ending;
    // Long URLs (signed query strings) would not fit; the hash keeps two of them apart.
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
    return NamePrefix(name, keptPrefix) + "~" + QString::fromLatin1(hash) + suffix;
}

QString AssetCache::EscapedName(const QString& assetRef)
{
    // Every character the naming uses is escaped, so that two references never share a name:
    // "$" begins an escape and "~" marks a suffix or a hash.
    QString text = assetRef;
    text.replace(QLatin1Char('$'), QLatin1String("$$")).replace(QLatin1Char('~'), QLatin1String("$~"));
    return AssetRefToFileName(text);
}

QString AssetCache::NamePrefix(const QString& name, int bytes)
{
    // Cut between escapes and characters, never inside one, by the bytes of the name's UTF-8 form.
    int end = 0;
    int used = 0;
    while (end < name.size())
    {
        const bool pair = (name[end] == QLatin1Char('$') || name[end].isHighSurrogate()) && end + 1 < name.size();
        const int length = pair ? 2 : 1;
        const int size = name.mid(end, length).toUtf8().size();
        if (used + size > bytes)
            break;
        used += size;
        end += length;
    }
    return name.left(end);
}

QString AssetCache::ReferenceSuffix(const QString& assetRef)
{
    // The suffix of the last path segment: what comes before a URL's query or fragment.
    const QString path = assetRef.section(QRegularExpression(QStringLiteral("[?#]")), 0, 0);
    const QString lastSegment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = lastSegment.lastIndexOf(QLatin1Char('.'));
    static const QRegularExpression plainSuffix(QStringLiteral("^\\.[A-Za-z0-9]{1,10}$"));
    const QString suffix = dot > 0 ? lastSegment.mid(dot) : QString();
    return plainSuffix.match(suffix).hasMatch() ? suffix : QString();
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
    if (!file.open(QIODevice::ReadOnly))
        return validators;
    for (const QByteArray& line : file.readAll().split('\n'))
    {
        // A copy stored before the length limit may hold a longer one.
        if (line.startsWith(entityTagKey) && StorableValue(line.mid(entityTagKey.size())))
            validators.entityTag = line.mid(entityTagKey.size());
        else if (line.startsWith(lastModifiedKey) && StorableValue(line.mid(lastModifiedKey.size())))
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
