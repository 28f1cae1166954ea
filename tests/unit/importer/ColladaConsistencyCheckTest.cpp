/*
 * Feeds COLLADA bytes held in memory to ColladaConsistencyCheck::FindProblem and compares the
 * answer with an empty string or with a complete message, line number included. Most cases start
 * from one skinned fixture, halvane_extension.dae, and change it by text replacement, so each
 * shows a small departure from a readable file. The constants are literal excerpts of that fixture
 * used as search text: reformatting it breaks the searches, and adding or removing lines moves the
 * expected line numbers. The tests cover skins that must pass, input that must be reported, and
 * which bytes count as COLLADA at all.
 */
#include "importer/ColladaConsistencyCheck.h"
#include "tests/unit/importer/ModelTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
typedef std::vector<std::pair<QByteArray, QByteArray>> Edits;

// A fixture's bytes with each edit's first text replaced by its second (each must occur).
QByteArray EditedFixture(const QString& name, const Edits& edits)
{
    QFile file(FixturePath(name));
    // A function that returns a value cannot use ASSERT_TRUE, so a missing fixture is recorded as
    // a failure and the function goes on with empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QByteArray bytes = file.readAll();
    // Edits apply in order, each to the result of the one before, and only the first occurrence is
    // replaced. An edit can therefore match text that an earlier one inserted.
    for (const auto& edit : edits)
    {
        const int at = bytes.indexOf(edit.first);
        EXPECT_GE(at, 0) << edit.first.toStdString();
        // EXPECT_GE does not stop the function, so this keeps a text that was not found from being
        // replaced at position -1.
        if (at >= 0)
            bytes.replace(at, edit.first.size(), edit.second);
    }
    return bytes;
}

// An empty result means that no problem was found. Qt treats a null and an empty QString as equal,
// so comparing with QString() accepts both.
QString ProblemOf(const QByteArray& bytes, const std::string& formatHint = ".dae")
{
    return ColladaConsistencyCheck::FindProblem(bytes.constData(), static_cast<size_t>(bytes.size()), formatHint);
}

// The skin of halvane_extension.dae: 6 vertices in the geometry, 2 joint names.
const QByteArray WeightsTag = "<vertex_weights count=\"6\">";
// One entry per vertex, giving its number of joint and weight pairs: 1+1+2+2+1+1 = 8. A case that
// adds a vertex has to add its pairs to the index list as well.
const QByteArray Vcount = "<vcount>1 1 2 2 1 1</vcount>";
// Eight pairs of joint index and weight index, dealt out by the counts above. The third vertex
// takes "0 1 1 1": joint 0 and joint 1, both with weight number 1, which is 0.5 in the fixture.
// The highest joint index is 1, just within two joint names.
const QByteArray Pairs = "<v>0 0  0 0  0 1 1 1  0 1 1 1  1 0  1 0</v>";
// Left without its closing part, so that an edit changes the count and keeps the stride that
// follows. Six positions of three floats read 18 values; a count of -1 becomes 4294967295, times 3
// is the 12884901885 of the expected message.
const QByteArray PositionsAccessor = "<accessor source=\"#Strip-positions-array\" count=\"6\"";
const QByteArray JointsAccessor = "count=\"2\" stride=\"1\""; // the first accessor of that form
const QByteArray JointNames = "<Name_array id=\"Strip-joints-array\" count=\"2\">Bone0 Bone1</Name_array>";
// The line number belongs to the unedited fixture. It holds as long as an edit adds or removes no
// line break ahead of the skin.
const QString Skin = "Skin of controller \"Strip-skin\" at line 68";
} // namespace

TEST(ColladaConsistencyCheckTest, SkinsAssimpCanReadPass)
{
    const struct
    {
        const char* name;
        // Finished bytes rather than edits, because two of the cases do not come from the skinned
        // fixture.
        QByteArray bytes;
    } cases[] = {
        {"weights for exactly the geometry's vertices", EditedFixture("halvane_extension.dae", {})},
        {"weights for more vertices than the geometry has",
         EditedFixture("halvane_extension.dae", {{WeightsTag, "<vertex_weights count=\"7\">"},
                                                 {Vcount, "<vcount>1 1 2 2 1 1 1</vcount>"},
                                                 {Pairs, "<v>0 0  0 0  0 1 1 1  0 1 1 1  1 0  1 0  1 0</v>"}})},
        {"counts written as pugixml still reads them",
         EditedFixture("halvane_extension.dae", {{WeightsTag, "<vertex_weights count=\" 0x6\">"},
                                                 {PositionsAccessor, "<accessor source=\"#Strip-positions-array\" count=\"6.9\""}})},
        {"a joint written as -1, which Assimp reads as 0",
         EditedFixture("halvane_extension.dae", {{Pairs, "<v>0 0  0 0  0 1 1 1  0 1 1 1  1 0  -1 0</v>"}})},
        {"weights without <v>", EditedFixture("halvane_extension.dae", {{Pairs, ""}})},
        {"a skin of a geometry the file does not have",
         EditedFixture("halvane_extension.dae", {{"<skin source=\"#Strip-mesh\">", "<skin source=\"#Elsewhere\">"}})},
        {"no skins", EditedFixture("several_meshes_materials.dae", {})},
        {"signs, line breaks and a reference to a blank in an index list",
         EditedFixture("halvane_extension.dae", {{"<p>0 0 1 0 3 0", "<p>+0 0\n1&#32;0 3 0"}})},
        {"bytes Qt cannot read, without a COLLADA element", "<broken <<"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProblemOf(c.bytes), QString()) << c.name;
}

TEST(ColladaConsistencyCheckTest, SkinsThatWouldCrashAssimpAreReported)
{
    // Each case fills the markers in order: the first arg() replaces %1, the declared weights, and
    // the second %2, the geometry's vertices.
    const QString fewerWeights = Skin + " declares weights for %1 vertices, but its geometry \"Strip-mesh\" has %2";
    // An index equal to the count is already out of range: index 1 is reported with one joint
    // name. Missing pairs count as joint 0, which passes with two names but is reported with none.
    const QString unknownJoint =
        Skin + " uses joint index %1, but its joint source \"Strip-joints\" has a joint count of %2";
    const struct
    {
        const char* name;
        Edits edits;
        // The whole message is compared, so a change of wording, count or line number in the
        // checker has to be repeated here.
        QString problem;
    } cases[] = {
        {"weights for fewer vertices", {{WeightsTag, "<vertex_weights count=\"2\">"}}, fewerWeights.arg(2).arg(6)},
        {"weights for one vertex too few", {{WeightsTag, "<vertex_weights count=\"5\">"}}, fewerWeights.arg(5).arg(6)},
        {"weights without a count", {{WeightsTag, "<vertex_weights>"}}, fewerWeights.arg(0).arg(6)},
        {"no vertex_weights at all",
         {{WeightsTag, "<weights_elsewhere>"}, {"</vertex_weights>", "</weights_elsewhere>"}},
         fewerWeights.arg(0).arg(6)},
        {"a hexadecimal count", {{WeightsTag, "<vertex_weights count=\"0x2\">"}}, fewerWeights.arg(2).arg(6)},
        // pugixml reads a negative unsigned count modulo 2^32.
        {"a negative position count",
         {{WeightsTag, "<vertex_weights count=\"2\">"},
          {PositionsAccessor, "<accessor source=\"#Strip-positions-array\" count=\"-1\""}},
         "The accessor of source \"Strip-positions\" at line 42 reads 12884901885 values of array "
         "\"Strip-positions-array\", which holds 18"},
        {"a later vertex_weights with fewer weights",
         {{WeightsTag, "<vertex_weights count=\"6\"><vcount>1 1 1 1 1 1</vcount></vertex_weights><vertex_weights count=\"2\">"}},
         fewerWeights.arg(2).arg(6)},
        {"a joint index beyond the joint names",
         {{Pairs, "<v>0 0  0 0  0 1 1 1  0 1 1 1  1 0  5 0</v>"}},
         unknownJoint.arg(5).arg(2)},
        {"fewer joint names than used",
         {{JointNames, "<Name_array id=\"Strip-joints-array\" count=\"1\">Bone0</Name_array>"}, {JointsAccessor, "count=\"1\" stride=\"1\""}},
         unknownJoint.arg(1).arg(1)},
        {"weights but no joint names",
         {{JointNames, "<Name_array id=\"Strip-joints-array\" count=\"0\"></Name_array>"},
          {JointsAccessor, "count=\"0\" stride=\"1\""},
          {Pairs, ""}},
         unknownJoint.arg(0).arg(0)},
        {"vertices without positions",
         {{"<input semantic=\"POSITION\" source=\"#Strip-positions\"/>", ""}},
         Skin + " deforms geometry \"Strip-mesh\", whose vertices have no POSITION input"},
        {"an empty array read through its accessor",
         {{"count=\"18\">-0.5 0 0  0.5 0 0  -0.5 1 0  0.5 1 0  -0.5 2 0  0.5 2 0</float_array>",
           "count=\"0\"></float_array>"}},
         "The accessor of source \"Strip-positions\" at line 42 reads 18 values of array \"Strip-positions-array\", "
         "which holds 0"},
        // Assimp's own internal check refuses this one, but only with its handler replaced.
        {"an array declaring fewer values than it holds",
         {{"count=\"2\">1 0.5</float_array>", "count=\"1\">1 0.5</float_array>"}},
         "The accessor of source \"Strip-weights\" at line 90 reads 2 values of array \"Strip-weights-array\", "
         "which holds 1"},
        {"an accessor reading past its array",
         {{"<accessor source=\"#Strip-normals-array\" count=\"1\" stride=\"3\"",
           "<accessor source=\"#Strip-normals-array\" count=\"1\" stride=\"3\" offset=\"1\""}},
         "The accessor of source \"Strip-normals\" at line 50 reads 4 values of array \"Strip-normals-array\", "
         "which holds 3"},
        // pugixml takes the first of repeated attributes: an empty array again.
        {"a file Qt cannot read",
         {{"<float_array id=\"Strip-normals-array\" count=\"3\">",
           "<float_array id=\"Strip-normals-array\" count=\"0\" count=\"3\">"}},
         "The file cannot be checked: Attribute 'count' redefined. at line 48"},
        {"entities Assimp would not expand",
         {{"<COLLADA ", "<!DOCTYPE COLLADA [<!ENTITY six \"6\">]><COLLADA "}},
         "The file cannot be checked: it declares entities at line 10"},
        // Assimp's index reader does not step over a letter and appends indices without end.
        {"a letter in an index list",
         {{"<p>0 0 1 0 3 0  0 0 3 0 2 0", "<p>0 0 1 0 3 0  0 0 x 0 2 0"}},
         "Index list \"p\" at line 61 holds the character \"x\", which is not part of a number"},
        {"an ampersand in an index list, which Assimp's XML reader keeps",
         {{"<p>0 0 1 0 3 0  0 0 3 0 2 0", "<p>0 0 1 0 3 0  0 0 3&0 2 0"}},
         "Index list \"p\" at line 61 holds the character \"&\", which is not part of a number"},
        {"a character reference to a letter in an index list",
         {{"<p>0 0 1 0 3 0  0 0 3 0 2 0", "<p>0 0 1 0 3 0  0 0 3&#x41;0 2 0"}},
         "Index list \"p\" at line 61 holds the character \"&\", which is not part of a number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProblemOf(EditedFixture("halvane_extension.dae", c.edits)), c.problem) << c.name;
}

TEST(ColladaConsistencyCheckTest, OnlyBytesAssimpReadsAsColladaAreChecked)
{
    // The weights are too few on purpose. With a fault certain to be present, an empty answer
    // below can only mean that the bytes were not checked, not that they were found in order.
    const QByteArray broken = EditedFixture("halvane_extension.dae", {{WeightsTag, "<vertex_weights count=\"2\">"}});
    const QString problem = Skin + " declares weights for 2 vertices, but its geometry \"Strip-mesh\" has 6";
    // The upper-case hint shows that the extension is matched without regard to case.
    EXPECT_EQ(ProblemOf(broken, ".DAE"), problem);
    // The fixture's opening comment puts its COLLADA element past the 200 bytes Assimp
    // searches without the hint.
    EXPECT_EQ(ProblemOf(broken, ".xml"), QString());
    const int comment = broken.indexOf("<!--");
    // Works on a copy, since broken is const and used above. The length runs from the start of the
    // comment to the end of its "-->": with a start at 40 and "-->" at 400, 400 + 3 - 40 = 363
    // bytes go.
    const QByteArray withoutComment = QByteArray(broken).remove(comment, broken.indexOf("-->") + 3 - comment);
    EXPECT_EQ(ProblemOf(withoutComment, "."), QString(problem).replace("line 68", "line 61"));
}
