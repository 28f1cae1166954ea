/*
 * Checks that a set of files reaches a folder together or not at all. Files are added to a
 * StagedOutput as bytes or copies, and Commit puts them in place under their names. The failures
 * cover each stage: a source that cannot be read, a folder that does not exist, a name held by a
 * folder, a name that is too long and a write that runs out of room. After each, the folder is
 * listed with its hidden files, so a leftover temporary file would be seen.
 */
#include "app/batch/StagedOutput.h"
#include "tests/integration/program/batch/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
// A missing file gives a marker, so it cannot be mistaken for an empty one.
QString Content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}
} // namespace

TEST(StagedOutput, NothingAppearsBeforeCommitAndExistingFilesAreReplaced)
{
    QTemporaryDir folder;
    QDir dir(folder.path());
    QFile old(dir.filePath("a.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    {
        StagedOutput output(folder.path());
        ASSERT_TRUE(output.AddBytes("a.txt", "new"));
        // The source is itself replaced by this commit. b.txt must still get "old", so its bytes
        // have to be taken before a.txt changes.
        ASSERT_TRUE(output.AddCopy("b.txt", dir.filePath("a.txt")));
        EXPECT_EQ(Content(dir.filePath("a.txt")), "old");
        EXPECT_FALSE(dir.exists("b.txt"));
        ASSERT_TRUE(output.Commit());
    }
    EXPECT_EQ(Content(dir.filePath("a.txt")), "new");
    EXPECT_EQ(Content(dir.filePath("b.txt")), "old");
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden), QStringList({"a.txt", "b.txt"}));
}

TEST(StagedOutput, CommittedFilesAreReadableByOthersUnderTheUsualMask)
{
    // The mask belongs to the whole process: it is fixed here so that the result does not depend
    // on the caller's, and put back afterwards.
    const mode_t previous = umask(022);
    QTemporaryDir folder;
    StagedOutput output(folder.path());
    ASSERT_TRUE(output.AddBytes("a.mesh", "data"));
    ASSERT_TRUE(output.Commit());
    umask(previous);
    // Under mask 022 a new file usually gets 0666 & ~022 = 0644. The 0600 that temporary files
    // commonly have would fail the two read checks.
    const QFile::Permissions permissions = QFile(QDir(folder.path()).filePath("a.mesh")).permissions();
    EXPECT_TRUE(permissions & QFile::ReadGroup);
    EXPECT_TRUE(permissions & QFile::ReadOther);
    EXPECT_FALSE(permissions & QFile::WriteOther);
}

TEST(StagedOutput, FailureOrDiscardLeavesTheFolderAsItWas)
{
    QTemporaryDir folder;
    QDir dir(folder.path());
    {
        StagedOutput output(folder.path());
        ASSERT_TRUE(output.AddBytes("a.txt", "a"));
        // A failed addition does not undo a.txt, which is still staged; it goes when the output is
        // destroyed uncommitted at the end of this block.
        EXPECT_FALSE(output.AddCopy("b.txt", dir.filePath("missing.txt")));
        EXPECT_TRUE(output.Error().startsWith("cannot read ")) << output.Error().toStdString();
    }
    EXPECT_TRUE(dir.entryList(QDir::Files | QDir::Hidden).isEmpty());

    StagedOutput nowhere(dir.filePath("no/such/folder"));
    // Nothing can be created in a missing folder: the path is empty and Error holds the reason.
    EXPECT_TRUE(nowhere.TemporaryPathFor("x").isEmpty());
    EXPECT_TRUE(nowhere.Error().startsWith("cannot create a file in ")) << nowhere.Error().toStdString();
}

TEST(StagedOutput, FailedRenameRemovesWhatIsLeft)
{
    QTemporaryDir folder;
    QDir dir(folder.path());
    // A file cannot be renamed over a folder, so committing "taken" must fail.
    ASSERT_TRUE(dir.mkdir("taken"));
    StagedOutput output(folder.path());
    ASSERT_TRUE(output.AddBytes("taken", "x"));
    ASSERT_TRUE(output.AddBytes("later.txt", "y"));
    EXPECT_FALSE(output.Commit());
    EXPECT_TRUE(output.Error().startsWith("cannot write ")) << output.Error().toStdString();
    // The output still exists here, so Commit itself has removed both staged files, not the
    // destructor. The folder "taken" is no file and is not listed.
    EXPECT_TRUE(dir.entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(StagedOutput, AFileThatCannotBePutInPlaceTakesBackTheOthers)
{
    // a.txt and b.txt replace files of their names; c.txt cannot, a folder holding its name.
    QTemporaryDir folder;
    QDir dir(folder.path());
    for (const char* name : {"a.txt", "b.txt"})
    {
        QFile old(dir.filePath(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray("old ") + name);
    }
    ASSERT_TRUE(dir.mkdir("c.txt"));
    StagedOutput output(folder.path());
    // new.txt replaces nothing, so taking it back means removing it; a.txt and b.txt need their
    // old bytes again.
    ASSERT_TRUE(output.AddBytes("new.txt", "new"));
    ASSERT_TRUE(output.AddBytes("a.txt", "new a"));
    ASSERT_TRUE(output.AddBytes("b.txt", "new b"));
    ASSERT_TRUE(output.AddBytes("c.txt", "new c"));
    EXPECT_FALSE(output.Commit());
    EXPECT_EQ(output.Error(), "cannot write " + dir.filePath("c.txt") + ": Is a directory; nothing was replaced");
    EXPECT_EQ(Content(dir.filePath("a.txt")), "old a.txt");
    EXPECT_EQ(Content(dir.filePath("b.txt")), "old b.txt");
    // Exactly the three entries from before: no new.txt, no temporary file and no saved copy.
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"a.txt", "b.txt", "c.txt"}));
}

TEST(StagedOutput, NamesUpToTheSystemsLimitAreWrittenAndLongerOnesFailWithTheReason)
{
    QTemporaryDir folder;
    // Usual Linux file systems allow 255 bytes in a name, so 255 is the last length that works and
    // 256 the first that fails.
    for (int length : {243, 255, 256})
    {
        const QString name = QString(length - 4, QLatin1Char('t')) + ".png";
        StagedOutput output(folder.path());
        // Adding works even for 256 characters; the name that is too long fails only at the
        // commit.
        ASSERT_TRUE(output.AddBytes(name, "texture")) << length << ": " << output.Error().toStdString();
        EXPECT_EQ(output.Commit(), length <= 255) << length;
        EXPECT_EQ(output.Error(), length <= 255 ? QString() : "cannot write " + QDir(folder.path()).filePath(name) +
                                                                  ": File name too long; nothing was replaced")
            << length;
    }
    // One file for each of the two lengths that fit, and nothing from the third.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

TEST(StagedOutput, AFullDiskSaysSoAndLeavesNothing)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("a.mesh");
    {
        // Declared before the output, so the limit is still in force while the output cleans up.
        const FileSizeLimit full(4096);
        StagedOutput output(folder.path());
        // 65536 bytes do not fit into 4096, and the addition itself must say so, not a later
        // commit. The error names the final path, not the temporary one.
        EXPECT_FALSE(output.AddBytes("a.mesh", QByteArray(65536, 'x')));
        EXPECT_EQ(output.Error(), "cannot write " + path + ": File too large");
    }
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}
