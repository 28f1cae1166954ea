// What Assimp 5.2.5 misreads in files other readers take, mended before the read (weight lists
// led by a blank: https://github.com/assimp/assimp/issues/4877, fixed in 5.3.0).
#include "importer/collada/ColladaReadingMends.h"
#include "tests/unit/importer/ModelTestSupport.h"

#include <OgreSubMesh.h>

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>

// Mend moves the blanks between a list's opening tag and its first number to just behind that
// number. In the first case "\n  1 1" becomes "1\n   1": the line break and two spaces now stand
// before the space that already parted the numbers, so the text keeps its length.
TEST(ColladaReadingMends, BlanksBeforeAWeightListsFirstNumberMoveBehindIt)
{
    const struct
    {
        const char* name;
        std::string document;
        bool mended;
        std::string expected;
    } cases[] = {
        {"counts and pairs after a line break",
         "<vertex_weights count=\"2\"><vcount>\n  1 1</vcount><v>\n\t0 0 1 1</v></vertex_weights>", true,
         "<vertex_weights count=\"2\"><vcount>1\n   1</vcount><v>0\n\t 0 1 1</v></vertex_weights>"},
        {"lists that begin with their numbers", "<vertex_weights><vcount>1 1</vcount><v>0 0 1 1</v></vertex_weights>",
         false, ""},
        // pugixml drops a text of blanks alone, so Assimp reads the one after the comment.
        {"blanks before a comment", "<vertex_weights><v>  <!-- pairs -->0 0</v></vertex_weights>", false, ""},
        {"a blank-led v outside vertex_weights", "<polylist><v> 0 1</v></polylist>", false, ""},

    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(ColladaReadingMends::Mend(c.document.data(), c.document.size(), out), c.mended);
        // When Mend returns false nothing was mended, and out is not looked at.
        if (!c.mended)
            continue;
        EXPECT_EQ(out, c.expected);
        // A moved line break is neither lost nor doubled, so the mended text has as many lines as
        // the one given.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(c.document.begin(), c.document.end(), '\n'));
    }
}

TEST_F(ConversionTest, ASkinWhoseWeightListsBeginWithABlankConvertsAsWithout)
{
    QFile file(FixturePath("skinned_two_bones.dae"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray strip = file.readAll();
    // Both lists get a line break and an indent before their first number. The numbers themselves
    // stay as they are, so the two conversions must give the same assignments.
    const QByteArray blankLed = Edited(Edited(strip, "<vcount>1 1 2 2 1 1", "<vcount>\n            1 1 2 2 1 1"),
                                       "<v>0 0  0 0", "<v>\n            0 0  0 0");
    ImportRun plain(framework->Asset());
    ImportRun mended(framework->Asset());
    ASSERT_TRUE(plain.FromBytes(strip, scratch.filePath("plain.dae"), scratch.filePath("plain.dae")));
    ASSERT_TRUE(mended.FromBytes(blankLed, scratch.filePath("mended.dae"), scratch.filePath("mended.dae")));
    const Ogre::SubMesh* expected = plain.Mesh()->getSubMesh(0);
    const Ogre::SubMesh* actual = mended.Mesh()->getSubMesh(0);
    // The sizes must match before the walk below, which moves both iterators together but tests
    // only the expected one for its end. With fewer actual assignments it would run past the last
    // of them.
    ASSERT_EQ(actual->getBoneAssignments().size(), expected->getBoneAssignments().size());
    auto a = actual->getBoneAssignments().begin();
    for (auto e = expected->getBoneAssignments().begin(); e != expected->getBoneAssignments().end(); ++e, ++a)
    {
        EXPECT_EQ(a->second.vertexIndex, e->second.vertexIndex);
        EXPECT_EQ(a->second.boneIndex, e->second.boneIndex);
        EXPECT_FLOAT_EQ(a->second.weight, e->second.weight);
    }
}
