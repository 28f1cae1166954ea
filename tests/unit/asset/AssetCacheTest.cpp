// The asset cache's names for long references and the validators kept beside cached copies.
#include "framework/asset/FileBytes.h"
#include "platform/asset/AssetCache.h"
#include "tests/unit/asset/AssetTestSupport.h"

#include <QDirIterator>
#include <QMap>

TEST(AssetCache, LongReferencesGetShortDistinctNames)
{
    QTemporaryDir root;
    AssetCache cache(root.path());
    // The two references differ only in their last character, so names made by cutting off the end
    // would be the same.
    const QString base = "http://host/" + QString(300, QChar('a'));
    const QString first = QFileInfo(cache.CacheFilePath(base + "?v=1")).fileName();
    const QString second = QFileInfo(cache.CacheFilePath(base + "?v=2")).fileName();
    EXPECT_NE(first, second);
    // The limit is in UTF-8 bytes: the 200 accented letters below take 400 bytes, though 200
    // characters.
    EXPECT_LE(first.toUtf8().size(), 160);
    // ":" is written as "$1" and "/" as "$2", so the start of a shortened name can still be read.
    EXPECT_TRUE(first.startsWith("http$1$2$2host$2aaa"));
    // Multi-byte characters count by their bytes.
    EXPECT_LE(QFileInfo(cache.CacheFilePath("http://host/" + QString(200, QChar(0x00e9)))).fileName().toUtf8().size(), 160);

    const u8 byte = 'x';
    ASSERT_TRUE(WriteFileBytes(cache.CacheFilePath(base + "?v=1"), &byte, 1, nullptr));
    EXPECT_TRUE(cache.Contains(base + "?v=1"));
    // If both shared a name, the copy of one reference would be served for the other.
    EXPECT_FALSE(cache.Contains(base + "?v=2"));
}

// Names are injective: references that differ only in the characters the naming uses (its
// escape "$", the "~" of a suffix or hash, the characters it replaces) get names of their own,
// and a name keeps the reference's suffix, for the importer tells the format by it.
TEST(AssetCache, EveryReferenceHasANameOfItsOwnEndingInItsSuffix)
{
    QTemporaryDir root;
    AssetCache cache(root.path());
    const QString longPath = "http://host/" + QString(200, QChar('a')) + "/model.dae";
    const QString longName = QFileInfo(cache.CacheFilePath(longPath)).fileName();
    const QStringList refs = {
        "http://host/evil$2model.dae", "http://host/evil/model.dae", "http://host/evil$$2model.dae",
        "http://host/evil$/model.dae", "http://host/a~b.dae", "http://host/a$~b.dae", "http://host/a$1b.dae",
        "http://host/a:b.dae", "http://host/model.dae?v=1.dae", "http://host/model.dae?v=1", "http://host/model.dae",
        "http://host/model.dae~.dae", longPath, longPath + "?v=2",
        // A short name spelling out a long one's hashed name.
        QString(longName).replace("$2", "/").replace("$1", ":"),
    };
    QMap<QString, QString> byName;
    for (const QString& ref : refs)
    {
        const QString name = QFileInfo(cache.CacheFilePath(ref)).fileName();
        EXPECT_FALSE(byName.contains(name)) << ref.toStdString() << " and " << byName.value(name).toStdString();
        byName[name] = ref;
        EXPECT_LE(name.toUtf8().size(), 160) << ref.toStdString();
        EXPECT_EQ(QFileInfo(name).suffix(), "dae") << ref.toStdString() << " -> " << name.toStdString();
    }
    // A name the reference already ends in is not repeated.
    EXPECT_EQ(QFileInfo(cache.CacheFilePath("http://host/model.dae")).fileName(), "http$1$2$2host$2model.dae");
    EXPECT_EQ(QFileInfo(cache.CacheFilePath("http://host/model.dae?v=1")).fileName(), "http$1$2$2host$2model.dae$5v=1~.dae");
}

TEST(AssetCache, ValidatorsAreKeptAndDeletedWithTheirCopy)
{
    QTemporaryDir root;
    AssetCache cache(root.path());
    const QString ref = "http://host/a.dae";
    EXPECT_TRUE(cache.Validators(ref).IsEmpty());

    CacheValidators validators;
    validators.entityTag = "\"abc\"";
    validators.lastModified = "Tue, 22 Dec 2026 10:00:00 GMT";
    ASSERT_TRUE(cache.StoreValidators(ref, validators));
    EXPECT_EQ(cache.Validators(ref).entityTag, validators.entityTag);
    EXPECT_EQ(cache.Validators(ref).lastModified, validators.lastModified);
    EXPECT_TRUE(cache.Validators("http://host/b.dae").IsEmpty());

    // A value that would break the file's lines is not stored.
    CacheValidators broken;
    broken.entityTag = "\"a\"\nLast-Modified: forged";
    ASSERT_TRUE(cache.StoreValidators(ref, broken));
    EXPECT_TRUE(cache.Validators(ref).IsEmpty());
    // Nor one so long that servers would refuse the request that sends it back.
    CacheValidators huge = validators;
    huge.entityTag = "\"" + QByteArray(200 * 1024, 'e') + "\"";
    ASSERT_TRUE(cache.StoreValidators(ref, huge));
    EXPECT_TRUE(cache.Validators(ref).entityTag.isEmpty());
    EXPECT_EQ(cache.Validators(ref).lastModified, validators.lastModified);

    ASSERT_TRUE(cache.StoreValidators(ref, validators));
    const u8 byte = 'x';
    ASSERT_TRUE(WriteFileBytes(cache.CacheFilePath(ref), &byte, 1, nullptr));
    cache.DeleteAsset(ref);
    EXPECT_FALSE(cache.Contains(ref));
    EXPECT_TRUE(cache.Validators(ref).IsEmpty());
    QDirIterator left(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(left.hasNext()) << left.next().toStdString();
}
