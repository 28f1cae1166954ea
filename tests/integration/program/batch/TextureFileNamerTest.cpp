/*
 * Checks that a texture gets a free file name unless the same bytes already have one. A single
 * namer handles all claims in order, so each depends on the folder's skin.png and on the claims
 * before it.
 */
#include "app/batch/TextureFileNamer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(TextureFileNamer, DifferentFilesNeverShareANameAndEqualOnesAreWrittenOnce)
{
    QTemporaryDir folder;
    QFile existing(QDir(folder.path()).filePath("skin.png"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old skin");
    existing.close();

    TextureFileNamer namer(folder.path());
    const struct
    {
        const char* wanted;
        const char* bytes;
        const char* name;
        bool present;
    } claims[] = {
        {"skin.png", "old skin", "skin.png", true},    // the folder holds these bytes already
        {"skin.png", "new skin", "skin-2.png", false}, // another file of a taken name
        {"skin.png", "third", "skin-3.png", false},
        {"skin.png", "new skin", "skin-2.png", false}, // claimed before, not yet written
        {"face", "a", "face", false},
        {"face", "b", "face-2", false},
    };
    for (const auto& c : claims)
    {
        // Starts as the opposite of what is expected, so a Claim that does not set it fails.
        bool present = !c.present;
        EXPECT_EQ(namer.Claim(c.wanted, c.bytes, present), c.name) << c.wanted << " " << c.bytes;
        EXPECT_EQ(present, c.present) << c.wanted << " " << c.bytes;
    }
    // The number goes before the last dot only; a name without a dot, such as "face", gets it at
    // the end.
    EXPECT_EQ(TextureFileNamer::Suffixed("a.b.png", 2), "a.b-2.png");
}
