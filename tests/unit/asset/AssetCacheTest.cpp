// The asset cache's names for long references and the validators kept beside cached copies.
#include "framework/asset/FileBytes.h"
#include "platform/asset/AssetCache.h"
#include "tests/unit/asset/AssetTestSupport.h"

#include <QDirIterator>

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
    // Written as it is, the line feed would make the rest look like a Last-Modified entry of its
    // own.
    broken.entityTag = "\"a\"\nLast-Modified: forged";
    // The call still succeeds, and it also drops the valid pair stored above instead of leaving it
    // beside a newer copy.
    ASSERT_TRUE(cache.StoreValidators(ref, broken));
    EXPECT_TRUE(cache.Validators(ref).IsEmpty());

    // Both the validators and the copy are put in place, so that DeleteAsset has two things to
    // remove.
    ASSERT_TRUE(cache.StoreValidators(ref, validators));
    const u8 byte = 'x';
    ASSERT_TRUE(WriteFileBytes(cache.CacheFilePath(ref), &byte, 1, nullptr));
    cache.DeleteAsset(ref);
    EXPECT_FALSE(cache.Contains(ref));
    EXPECT_TRUE(cache.Validators(ref).IsEmpty());
    // Hidden files are included, so a leftover with a hidden name would be found as well.
    QDirIterator left(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(left.hasNext()) << left.next().toStdString();
}
