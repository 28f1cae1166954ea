// The reference skinning on its own, against positions worked out by hand from the two-bone
// strip (tests/fixtures/skinned_two_bones.dae): Bone0 moves up by 0.5 and back, Bone1 turns
// 90 degrees about z and back, keys at 0, 1 and 2 seconds.
#include "tests/support/TestFramework.h"
#include "verify/AssimpReferenceSkinning.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
const QString strip = QStringLiteral(VELQUOR_FIXTURES_DIR "/skinned_two_bones.dae");

// The first reference vertex at rest position, or the vertex count when there is none.
size_t VertexAt(const ReferenceSkinning& reference, const Ogre::Vector3& rest)
{
    for (size_t v = 0; v < reference.VertexCount(); ++v)
        if (reference.RestPositions()[v].positionEquals(rest, 1e-5f))
            return v;
    return reference.VertexCount();
}
} // namespace

TEST(ReferenceSkinning, PositionsOfTheStripWorkedOutByHand)
{
    TestFramework framework;
    AssimpReferenceSkinning reference;
    ASSERT_TRUE(reference.Read(strip));
    ASSERT_EQ(reference.AnimationCount(), 1u);
    EXPECT_DOUBLE_EQ(reference.AnimationSeconds(0), 2.0);

    const float c = std::cos(float(M_PI) / 4);
    struct Case
    {
        const char* name;
        double seconds;
        Ogre::Vector3 rest;
        Ogre::Vector3 expected;
    };
    const std::vector<Case> cases{
        {"top, on the key at 1 s: turned a quarter about Bone1, lifted by Bone0", 1.0, {-0.5f, 2, 0}, {-1, 1, 0}},
        {"other top corner at 1 s", 1.0, {0.5f, 2, 0}, {-1, 2, 0}},
        {"top halfway to the key: an eighth turn, a quarter lift", 0.5, {-0.5f, 2, 0}, {-0.5f * c - c, 1.25f - 0.5f * c + c, 0}},
        {"middle row: half of each bone", 0.5, {-0.5f, 1, 0}, {(-0.5f - 0.5f * c) / 2, (1.25f + 1.25f - 0.5f * c) / 2, 0}},
        {"bottom row follows Bone0 only", 0.5, {0.5f, 0, 0}, {0.5f, 0.25f, 0}},
        {"before the first key: the first key's pose", -1.0, {-0.5f, 2, 0}, {-0.5f, 2, 0}},
        {"after the last key: the last key's pose", 5.0, {-0.5f, 2, 0}, {-0.5f, 2, 0}},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        const size_t v = VertexAt(reference, testCase.rest);
        ASSERT_LT(v, reference.VertexCount());
        const Ogre::Vector3 moved = reference.Positions(0, testCase.seconds, {v}).at(0);
        EXPECT_TRUE(moved.positionEquals(testCase.expected, 1e-4f)) << moved;
    }
    // At rest (no animation) every vertex stays where the file puts it.
    const size_t top = VertexAt(reference, {-0.5f, 2, 0});
    EXPECT_TRUE(reference.Positions(-1, 1.0, {top}).at(0).positionEquals({-0.5f, 2, 0}, 1e-5f));
}

TEST(ReferenceSkinning, WeightsAreNormalisedAndNamed)
{
    TestFramework framework;
    AssimpReferenceSkinning reference;
    ASSERT_TRUE(reference.Read(strip));
    const std::vector<ReferenceSkinning::Influence> middle = reference.Weights(VertexAt(reference, {0.5f, 1, 0}));
    ASSERT_EQ(middle.size(), 2u);
    EXPECT_FLOAT_EQ(middle[0].weight + middle[1].weight, 1.0f);
    EXPECT_EQ(reference.BoneNames().at(middle[0].bone) + "," + reference.BoneNames().at(middle[1].bone),
              "Bone0,Bone1");
}

TEST(ReferenceSkinning, VertexWithoutWeightsFollowsItsNode)
{
    // The strip moved 3 along x by its node, its first vertex left without weights: the
    // weighted vertices ignore the node (their bones place them), the unweighted one follows it.
    QFile file(strip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    const QString weighted = "<vcount>1 1 2 2 1 1</vcount>\n          <v>0 0  0 0";
    const QString node = "<node id=\"Strip\" name=\"Strip\" type=\"NODE\">";
    ASSERT_TRUE(text.contains(weighted) && text.contains(node));
    text.replace(weighted, "<vcount>0 1 2 2 1 1</vcount>\n          <v>0 0");
    text.replace(node, node + "<matrix>1 0 0 3  0 1 0 0  0 0 1 0  0 0 0 1</matrix>");
    QTemporaryDir scratch;
    const QString path = scratch.filePath("unweighted.dae");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(text.toUtf8()) > 0);
    out.close();

    TestFramework framework;
    AssimpReferenceSkinning reference;
    ASSERT_TRUE(reference.Read(path));
    const size_t loose = VertexAt(reference, {2.5f, 0, 0});
    ASSERT_LT(loose, reference.VertexCount());
    EXPECT_TRUE(reference.Weights(loose).empty());
    EXPECT_TRUE(reference.Positions(0, 1.0, {loose}).at(0).positionEquals({2.5f, 0, 0}, 1e-5f));
    EXPECT_LT(VertexAt(reference, {0.5f, 0, 0}), reference.VertexCount());
}
