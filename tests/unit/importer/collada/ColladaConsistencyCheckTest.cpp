/*
 * Runs ColladaConsistencyCheck::FindProblem over COLLADA bytes and compares its whole answer,
 * where an empty string means that nothing was found. Most inputs are made in memory: a helper
 * takes a fixture, swaps a few exact pieces of its text and hands the bytes to ProblemOf. Tables
 * of named cases then go through one loop per test. Tests that expect silence stand beside tests
 * that expect a message, so both sides of a limit are held. The messages quote line numbers,
 * counts and ids of the fixture, so a change to halvane_extension.dae, or an edit that adds a line
 * break, can shift what is expected.
 */
#include "importer/collada/ColladaConsistencyCheck.h"
#include "tests/unit/importer/ModelTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// The order of the pairs matters: each edit searches the bytes left by the edits before it, so a
// later one can match text that an earlier one put in.
typedef std::vector<std::pair<QByteArray, QByteArray>> Edits;

// A fixture's bytes with each edit's first text replaced by its second (each must occur).
QByteArray EditedFixture(const QString& name, const Edits& edits)
{
    QFile file(FixturePath(name));
    // An EXPECT rather than an ASSERT, since gtest's ASSERT macros leave with a plain return and
    // cannot stand in a function that returns a value. After a failed open readAll gives no bytes,
    // so the edits then fail as well.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QByteArray bytes = file.readAll();
    for (const auto& edit : edits)
    {
        // The first match alone is replaced, so a piece of text that occurs several times must be
        // given with enough around it to make the wanted place come first.
        const int at = bytes.indexOf(edit.first);
        EXPECT_GE(at, 0) << edit.first.toStdString();
        // A text that is not found has already failed the test; the guard keeps its -1 from being
        // used as a position.
        if (at >= 0)
            bytes.replace(at, edit.first.size(), edit.second);
    }
    return bytes;
}

// The hint defaults to ".dae", under which the bytes are checked as COLLADA wherever their root
// element begins. Tests about recognising the format pass their own hint.
QString ProblemOf(const QByteArray& bytes, const std::string& formatHint = ".dae")
{
    // The size is passed along with the pointer because the bytes may hold zeros, as the UTF-16
    // case does, and must not end at the first of them.
    return ColladaConsistencyCheck::FindProblem(bytes.constData(), static_cast<size_t>(bytes.size()), formatHint);
}

// The skin of halvane_extension.dae: 6 vertices in the geometry, 2 joint names.
const QByteArray WeightsTag = "<vertex_weights count=\"6\">";
// One count for each vertex, and their sum is the number of pairs in <v>: 1+1+2+2+1+1 = 8.
const QByteArray Vcount = "<vcount>1 1 2 2 1 1</vcount>";
// Each pair is a joint index and then a weight index, so the 8 pairs take 16 numbers. Vertex 2,
// for example, takes "0 1 1 1": joint 0 and joint 1, both with weight 1. An edit that changes the
// counts has to change these as well, or a different rule may answer first.
const QByteArray Pairs = "<v>0 0  0 0  0 1 1 1  0 1 1 1  1 0  1 0</v>";
// The text stops after the count, so an edit of it leaves the accessor's stride of 3 in place.
const QByteArray PositionsAccessor = "<accessor source=\"#Strip-positions-array\" count=\"6\"";
const QByteArray JointsAccessor = "count=\"2\" stride=\"1\""; // the first accessor of that form
// An edit that lowers this count is paired with one of JointsAccessor. With the accessor still
// reading 2 names of a shorter array, the case would no longer be about joint indices alone.
const QByteArray JointNames = "<Name_array id=\"Strip-joints-array\" count=\"2\">Bone0 Bone1</Name_array>";
const QString Skin = "Skin of controller \"Strip-skin\" at line 68";
} // namespace

// The accepted side of the rules. Weights may cover more vertices than the geometry has, 7 for 6,
// but not fewer. " 0x6" and "6.9" both count as 6. A blank at the start of <vcount> passes here
// because the counts are all 0 and <v> is gone, so there are no weights to be misplaced.
TEST(ColladaConsistencyCheckTest, SkinsAssimpCanReadPass)
{
    // Holds finished bytes rather than edits, since the cases differ in their fixture and one has
    // no fixture at all.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"weights for exactly the geometry's vertices", EditedFixture("halvane_extension.dae", {})},
        {"weights for more vertices than the geometry has",
         EditedFixture("halvane_extension.dae", {{WeightsTag, "<vertex_weights count=\"7\">"},
                                                 {Vcount, "<vcount>1 1 2 2 1 1 1</vcount>"},
                                                 {Pairs, "<v>0 0  0 0  0 1 1 1  0 1 1 1  1 0  1 0  1 0</v>"}})},
        {"counts written as pugixml still reads them",
         EditedFixture("halvane_extension.dae",
                       {{WeightsTag, "<vertex_weights count=\" 0x6\">"},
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
        // pugixml drops a run of blanks alone, so Assimp reads the pairs after the comment.
        {"weight pairs after a comment on a line of its own",
         EditedFixture("halvane_extension.dae",
                       {{Pairs, "<v>\n  <!-- joint, weight -->0 0  0 0  0 1 1 1  0 1 1 1  1 0  1 0\n</v>"}})},
        {"weight counts with a leading blank in a skin without weights",
         EditedFixture("halvane_extension.dae", {{Vcount, "<vcount> 0 0 0 0 0 0</vcount>"}, {Pairs, ""}})},
    };
    // Qt compares a null string equal to an empty one, so either form of "no problem" passes.
    for (const auto& c : cases)
        EXPECT_EQ(ProblemOf(c.bytes), QString()) << c.name;
}

namespace
{
// An unused source of the fixture's mesh, its accessor given, reading four points of an empty array.
Edits WithUnusedSource(const QByteArray& accessor)
{
    // The anchor text is written back behind the new source, so the mesh keeps its vertices
    // element. With count 4 and stride 3 the accessor would read 12 values of an array of 0, which
    // would be reported if an input named the source.
    return {{"<vertices id=\"Strip-vertices\">",
             "<source id=\"Strip-unused\"><float_array id=\"Strip-unused-array\" count=\"0\"></float_array>"
             "<technique_common>" + accessor + "</technique_common></source><vertices id=\"Strip-vertices\">"}};
}
} // namespace

// The counterpart of the animation case in the next test, where a too short array is reported
// because it holds the sampler's key values. Here the tangents' accessor asks for 5 * 3 = 15
// values of an array counted as 5, and that passes.
TEST(ColladaConsistencyCheckTest, AccessorsOfSourcesAssimpNeverReadsPass)
{
    // Assimp 5.2.5 reads no source that no input names, nor a sampler's tangents and
    // interpolations: however they are declared, they crash and mislead nothing.
    const QByteArray sampler = "<sampler id=\"Bone0-anim-sampler\">";
    // The anchor for adding the two tangent inputs. Without those inputs the tangents would be one
    // more source that no input names, and the case would not show that a named tangent source
    // passes too.
    const QByteArray interpolationInput = "<input semantic=\"INTERPOLATION\" source=\"#Bone0-anim-interpolation\"/>";
    const struct
    {
        const char* name;
        Edits edits;
    } cases[] = {
        // As 3ds Max writes them: the count of the array is its count of tangents.
        {"a sampler's tangents counted a third of their values",
         {{sampler,
           "<source id=\"Bone0-anim-tangents\"><float_array id=\"Bone0-anim-tangents-array\" count=\"5\">"
           "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0</float_array><technique_common><accessor "
           "source=\"#Bone0-anim-tangents-array\" count=\"5\" stride=\"3\"/></technique_common></source>" +
               sampler},
          {interpolationInput, interpolationInput + "<input semantic=\"IN_TANGENT\" source=\"#Bone0-anim-tangents\"/>"
                                                    "<input semantic=\"OUT_TANGENT\" source=\"#Bone0-anim-tangents\"/>"}}},
        {"interpolations counted fewer than their accessor reads",
         {{"count=\"5\">LINEAR LINEAR LINEAR LINEAR LINEAR", "count=\"1\">LINEAR LINEAR LINEAR LINEAR LINEAR"}}},
        {"an accessor of a source no input names, reading past its array",
         WithUnusedSource("<accessor source=\"#Strip-unused-array\" count=\"4\" stride=\"3\"/>")},
        {"a stride of 0 in a source no input names",
         WithUnusedSource("<accessor source=\"#Strip-unused-array\" count=\"4\" stride=\"0\"/>")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProblemOf(EditedFixture("halvane_extension.dae", c.edits)), QString()) << c.name;
}

// Unedited, the fixture passes the check, so each message here comes from the edits of its case.
// The edits are kept small because a single answer is returned: a second fault could be the one
// reported instead.
TEST(ColladaConsistencyCheckTest, SkinsThatWouldCrashAssimpAreReported)
{
    // %1 is the count read from the last vertex_weights of the skin, and 0 when the attribute or
    // the whole element is absent. %2 is the number of positions, 6 in the fixture.
    const QString fewerWeights = Skin + " declares weights for %1 vertices, but its geometry \"Strip-mesh\" has %2";
    // An index must be below the joint count, so with a single name left index 1 is already too
    // large. With no names at all index 0 is reported even though <v> was removed, while the same
    // removal passes when the two names are there.
    const QString unknownJoint =
        Skin + " uses joint index %1, but its joint source \"Strip-joints\" has a joint count of %2";
    // The line is that of the element and not of its first number. A line break and the reference
    // "&#32;" count alike as a blank.
    const QString leadingBlank = Skin + " has a \"%1\" at line %2 whose text begins with a blank, which Assimp 5.2.5 "
                                        "reads as a number 0 of its own, taking every later number one place late";
    // The negative position count shows the order of the answers. The -1 becomes 4294967295, times
    // the stride of 3 makes 12884901885 values, and that accessor is named although the 2 weights
    // are also fewer than the positions. An accessor's offset counts too: 1 + 1 * 3 = 4 values for
    // the shifted normals.
    const struct
    {
        const char* name;
        Edits edits;
        // The complete message, compared for equality, so a change of wording in the check has to
        // be made here too.
        QString problem;
    } cases[] = {
        {"weights for fewer vertices", {{WeightsTag, "<vertex_weights count=\"2\">"}}, fewerWeights.arg(2).arg(6)},
        // Assimp drops the source's first character and leaves the skinned mesh out.
        {"a geometry named without the # of a reference", {{"<skin source=\"#Strip-mesh\">", "<skin source=\"Strip-mesh\">"}},
         Skin + " names its geometry \"Strip-mesh\" without the \"#\" of a reference, which Assimp 5.2.5 cannot "
                "resolve: the skinned mesh would be left out"},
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
         {{WeightsTag,
           "<vertex_weights count=\"6\"><vcount>1 1 1 1 1 1</vcount></vertex_weights><vertex_weights count=\"2\">"}},
         fewerWeights.arg(2).arg(6)},
        {"a joint index beyond the joint names",
         {{Pairs, "<v>0 0  0 0  0 1 1 1  0 1 1 1  1 0  5 0</v>"}},
         unknownJoint.arg(5).arg(2)},
        {"a joint index written as a character reference",
         {{Pairs, "<v>0 0  0 0  0 1 1 1  0 1 1 1  1 0  &#53; 0</v>"}},
         unknownJoint.arg(5).arg(2)},
        // Assimp reads a 0 at the blank and then each weight index as the next joint index.
        {"weight pairs beginning with a line break",
         {{Pairs, "<v>\n  0 0  0 0  0 1 1 1  0 1 1 1  1 0  1 0</v>"}},
         leadingBlank.arg("v").arg(103)},
        {"weight pairs beginning with a blank written as a character reference",
         {{Pairs, "<v>&#32;0 0  0 0  0 1 1 1  0 1 1 1  1 0  1 0</v>"}},
         leadingBlank.arg("v").arg(103)},
        {"weight counts beginning with a blank",
         {{Vcount, "<vcount> 1 1 2 2 1 1</vcount>"}},
         leadingBlank.arg("vcount").arg(102)},
        {"fewer joint names than used",
         {{JointNames, "<Name_array id=\"Strip-joints-array\" count=\"1\">Bone0</Name_array>"},
          {JointsAccessor, "count=\"1\" stride=\"1\""}},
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
        {"an animation's key values read past their array",
         {{"<float_array id=\"Bone0-anim-output-array\" count=\"80\">",
           "<float_array id=\"Bone0-anim-output-array\" count=\"16\">"}},
         "The accessor of source \"Bone0-anim-output\" at line 125 reads 80 values of array "
         "\"Bone0-anim-output-array\", which holds 16"},
        // pugixml takes the first of repeated attributes: an empty array again.
        {"a repeated count, the first one read",
         {{"<float_array id=\"Strip-normals-array\" count=\"3\">",
           "<float_array id=\"Strip-normals-array\" count=\"0\" count=\"3\">"}},
         "The accessor of source \"Strip-normals\" at line 50 reads 3 values of array \"Strip-normals-array\", "
         "which holds 0"},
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
    // The edits are applied inside the loop, so an edit whose text is missing from the fixture
    // fails next to the case it belongs to.
    for (const auto& c : cases)
        EXPECT_EQ(ProblemOf(EditedFixture("halvane_extension.dae", c.edits)), c.problem) << c.name;
}

TEST(ColladaConsistencyCheckTest, WildCorpusFilesAreRefusedOnlyForWhatAssimpMisreads)
{
    // One skin whose weight pairs begin on a line of their own crashes Assimp 5.2.5 itself; a
    // 3ds Max material animation with its tangent arrays counted short is read fine, and only the
    // file's skin source, written without its "#", is refused.
    const QString wild = QString(VELQUOR_SOURCE_DIR) + "/../shared/corpus/wild/";
    const struct
    {
        const char* file;
        QString problem;
    } cases[] = {
        {"ctsbind_skin_4_influence/skin_4_influence.dae",
         "Skin of controller \"controllers_0\" at line 9370 has a \"v\" at line 9428 whose text begins with a blank, "
         "which Assimp 5.2.5 reads as a number 0 of its own, taking every later number one place late"},
        {"cts_max_simple_003_SkeletalAnimation_01/simple_003_SkeletalAnimation_01.dae",
         "Skin of controller \"skin-pCylinder1-obj\" at line 410 names its geometry \"pCylinder1-obj\" without the \"#\" "
         "of a reference, which Assimp 5.2.5 cannot resolve: the skinned mesh would be left out"},
    };
    for (const auto& c : cases)
    {
        QFile file(wild + c.file);
        // GTEST_SKIP returns from the test function, so the first file that cannot be opened also
        // ends the cases after it. The corpus lies outside the source directory and may not be
        // there.
        if (!file.open(QIODevice::ReadOnly))
            GTEST_SKIP() << "no corpus file " << file.fileName().toStdString();
        EXPECT_EQ(ProblemOf(file.readAll()), c.problem) << c.file;
    }
}

// The name hint decides first, whatever its case; without a COLLADA hint the bytes themselves have
// to show the root element near their start.
TEST(ColladaConsistencyCheckTest, OnlyBytesAssimpReadsAsColladaAreChecked)
{
    // The fixture is given a fault on purpose: an empty answer then shows that the bytes were not
    // checked, which a sound file could not tell apart from a pass.
    const QByteArray broken = EditedFixture("halvane_extension.dae", {{WeightsTag, "<vertex_weights count=\"2\">"}});
    const QString problem = Skin + " declares weights for 2 vertices, but its geometry \"Strip-mesh\" has 6";
    EXPECT_EQ(ProblemOf(broken, ".DAE"), problem);
    // The fixture's opening comment puts its COLLADA element past the 200 bytes Assimp
    // searches without the hint.
    EXPECT_EQ(ProblemOf(broken, ".xml"), QString());
    const int comment = broken.indexOf("<!--");
    // The copy keeps broken as it is. The length runs from the start of the comment to the end of
    // its "-->", hence the 3 added to the position of that mark.
    const QByteArray withoutComment = QByteArray(broken).remove(comment, broken.indexOf("-->") + 3 - comment);
    EXPECT_EQ(ProblemOf(withoutComment, "."), QString(problem).replace("line 68", "line 61"));
}

namespace
{
// Six points of three values make the 18 that the array declares. A replacement must keep that
// number, or the accessor's reading past the array may be reported instead.
const QByteArray PositionsText = "-0.5 0 0  0.5 0 0  -0.5 1 0  0.5 1 0  -0.5 2 0  0.5 2 0";
const QByteArray TrianglesTag = "<triangles material=\"Skin-material\" count=\"4\">";
// Four triangles of three corners, with two indices for each corner, make 24 numbers. The second
// of each two is the normal's index, which is 0 throughout because the fixture has one normal.
const QByteArray Indices = "<p>0 0 1 0 3 0  0 0 3 0 2 0  2 0 3 0 5 0  2 0 5 0 4 0</p>";

// The fixture's triangles written as a polylist with the given count and <vcount>.
Edits AsPolylist(const QByteArray& count, const QByteArray& pointCounts)
{
    // The <vcount> goes in front of the unchanged <p>, on the same line. With "3 3 3 3" the
    // corners add up to 12, and two indices each give the 24 numbers that <p> holds.
    return {{TrianglesTag, "<polylist material=\"Skin-material\" count=\"" + count + "\">"},
            {Indices, "<vcount>" + pointCounts + "</vcount>" + Indices},
            {"</triangles>", "</polylist>"}};
}

// The fixture with a lines element of the given count holding one line, before its triangles.
Edits WithLines(const QByteArray& count)
{
    return {{TrianglesTag, "<lines count=\"" + count +
                               "\"><input semantic=\"VERTEX\" source=\"#Strip-vertices\" "
                               "offset=\"0\"/><p>0 1</p></lines>" +
                               TrianglesTag}};
}

// The fixture with library nodes (on line 182) before its visual scene and a scene node
// "Uses" (on line 185) instancing the node named by use.
QByteArray WithLibraryNodes(const QByteArray& libraryNodes, const QByteArray& use)
{
    return EditedFixture(
        "halvane_extension.dae",
        {{"  <library_visual_scenes>\n",
          "<library_nodes>" + libraryNodes + "</library_nodes>\n  <library_visual_scenes>\n"},
         {"<node id=\"Bone0\"", "<node id=\"Uses\"><instance_node url=\"#" + use + "\"/></node><node id=\"Bone0\""}});
}

// A chain of library nodes n0 to n<count>, each instancing the one before it copies times.
QByteArray NodeChain(int count, int copies)
{
    // The text grows with count alone, but the nodes it stands for multiply: with two copies n1
    // stands for 3 nodes, n2 for 7 and n17 for 2^18 - 1 = 262143. With three copies n10 stands for
    // 88573, which is still under the limit of 100000.
    QByteArray chain = "<node id=\"n0\"/>";
    for (int i = 1; i <= count; ++i)
        chain += "<node id=\"n" + QByteArray::number(i) + "\">" +
                 ("<instance_node url=\"#n" + QByteArray::number(i - 1) + "\"/>").repeated(copies) + "</node>";
    return chain;
}

// The fixture with elements nested depth levels deep inside its asset element (on line 11).
QByteArray NestedFixture(int depth)
{
    // The elements are opened and closed in equal number and without line breaks, so the markup
    // stays well formed. COLLADA and asset lie around them and use up levels too, so a depth of
    // MaxDepth is already too deep.
    return EditedFixture("halvane_extension.dae", {{"<asset>", "<asset>" + QByteArray("<extra>").repeated(depth) +
                                                                   QByteArray("</extra>").repeated(depth)}});
}
} // namespace

// The accepted side of the limits that the last test breaks. Fifty lines declare 100 values though
// <p> holds two, and pass because lines are measured against the whole file. A stride of 0 does no
// harm when there is a single element to read. Index lists, primitives and arrays inside an extra
// element are not checked at all.
TEST(ColladaConsistencyCheckTest, MarkupOnlyAStricterReaderRefusesIsReadAsAssimpReadsIt)
{
    // In "Sk\xe9n" the escape ends at the n because that is not a hexadecimal digit. A letter from
    // a to f in its place would be taken into the escape.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"a bare ampersand in a material name",
         EditedFixture("halvane_extension.dae", {{"name=\"Skin\"", "name=\"Skin & bones\""}})},
        {"a Latin-1 byte in a UTF-8 file",
         EditedFixture("halvane_extension.dae", {{"name=\"Skin\"", "name=\"Sk\xe9n\""}})},
        {"a document type with one harmless entity, used in a name",
         EditedFixture("halvane_extension.dae", {{"<COLLADA ", "<!DOCTYPE COLLADA [<!ENTITY skin \"Skin\">]><COLLADA "},
                                                 {"name=\"Skin\"", "name=\"&skin;\""}})},
        {"a repeated attribute",
         EditedFixture("halvane_extension.dae", {{"name=\"Skin\"", "name=\"Skin\" name=\"Hide\""}})},
        {"an index list of words inside an extra element",
         EditedFixture("halvane_extension.dae", {{"<asset>", "<asset><extra><p>Any text at all</p></extra>"}})},
        {"primitives and arrays outside geometries and sources",
         EditedFixture("halvane_extension.dae",
                       {{"<asset>", "<asset><extra><triangles count=\"99999999\"><p>a</p></triangles>"
                                    "<float_array count=\"99999999\">nan</float_array></extra>"}})},
        {"elements nested as deep as allowed", NestedFixture(ColladaConsistencyCheck::MaxDepth - 3)},
        {"the largest and smallest floats",
         EditedFixture("halvane_extension.dae",
                       {{PositionsText, "-0.5 0 0  0.5 0 0  -0.5 1 0  0.5 1 0  3.4e38 "
                                        "340282340000000000000000000000000000000 1e-60  0.5 2 0"}})},
        {"a polylist whose counts match its indices",
         EditedFixture("halvane_extension.dae", AsPolylist("4", "3 3 3 3"))},
        {"lines declaring more than they hold, which Assimp only warns about",
         EditedFixture("halvane_extension.dae", WithLines("50"))},
        {"a node instanced many times over", WithLibraryNodes(NodeChain(10, 3), "n10")},
        {"an instance of a node the file does not have", WithLibraryNodes("", "Nowhere")},
        {"a stride of 0 for a single element",
         EditedFixture("halvane_extension.dae", {{"count=\"1\" stride=\"3\"", "count=\"1\" stride=\"0\""}})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProblemOf(c.bytes), QString()) << c.name;

    // Read the same way, such files are still checked.
    const QByteArray fewerWeights =
        EditedFixture("halvane_extension.dae", {{"name=\"Skin\"", "name=\"Sk\xe9n & bones\" name=\"x\""},
                                                {WeightsTag, "<vertex_weights count=\"2\">"}});
    // The lenient reading must not turn the check off: a foreign byte, a bare ampersand and a
    // repeated attribute come before the skin, and its fault is found all the same.
    EXPECT_EQ(ProblemOf(fewerWeights),
              Skin + " declares weights for 2 vertices, but its geometry \"Strip-mesh\" has 6");
    // The declared encoding is changed along with the bytes, so that the XML declaration agrees
    // with what follows it.
    const QString utf16 = QString::fromUtf8(
        EditedFixture("halvane_extension.dae", {{"utf-8", "utf-16"}, {WeightsTag, "<vertex_weights count=\"2\">"}}));
    // The string's 16-bit units are taken in the machine's own byte order, with no byte order mark
    // added. Each unit is two bytes, hence the doubled size.
    const QByteArray utf16Bytes(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
    // The same text and line number as for the UTF-8 bytes, so lines must be counted in characters
    // and not by the position of a byte.
    EXPECT_EQ(ProblemOf(utf16Bytes), Skin + " declares weights for 2 vertices, but its geometry \"Strip-mesh\" has 6");
}

// The refused side: counts that claim more than the text can hold, nesting and instancing without
// bound, strides and numbers that spoil the geometry, and entities beyond plain text. A huge count
// is measured against the length of the text, so the values need not be read to refuse it.
TEST(ColladaConsistencyCheckTest, DeclarationsThatWouldExhaustOrSilentlyCorruptAssimpAreRefused)
{
    // %5 is the most values a text has room for, at one character each with a blank between: 55
    // characters of positions hold at most 28, and the 11 of "1 1 2 2 1 1" hold 6. %3 is the
    // product of the declarations: 100000000 triangles * 3 corners * 2 indices = 600000000. It can
    // pass 32 bits, as in (7 + 4000000000) * 2 = 8000000014.
    const QString tooMany = "Element \"%1\" at line %2 declares %3 values, but %4 holds at most %5";
    // %1 is the value as it stands in the file, so character references are judged by what they
    // spell but quoted undecoded. The largest float is about 3.4028e38: 3.4e38 passes in the test
    // above and 3.5E+38 does not, while 1e-60 is too small for a float but finite and passes.
    const QString nonFinite =
        "Array \"Strip-positions-array\" at line 40 holds the value \"%1\", which is not a finite 32-bit float";
    const QString entity = "The document type declares entity \"%1\" at line 10, %2";
    // In the loop cases the message names the node at which the scene enters the loop. "Uses"
    // instances "Outer", whose child "Inner" instances "Uses" again, so a loop has to be followed
    // through child nodes as well as through instances.
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString problem;
    } cases[] = {
        // pugixml saturates the signed count; Assimp then fills a table of 2^31 entries.
        {"a weight count far beyond its <vcount>",
         EditedFixture("halvane_extension.dae", {{WeightsTag, "<vertex_weights count=\"4294967295\">"}}),
         tooMany.arg("vertex_weights").arg(99).arg(2147483647).arg("its \"vcount\"").arg(6)},
        {"a weight count without any <vcount>",
         EditedFixture("halvane_extension.dae", {{WeightsTag, "<vertex_weights count=\"100000000\">"}, {Vcount, ""}}),
         tooMany.arg("vertex_weights").arg(99).arg(100000000).arg("the file").arg(4530)},
        {"a <vcount> entry far beyond the pairs of <v>",
         EditedFixture("halvane_extension.dae", {{Vcount, "<vcount>1 1 2 2 1 4000000000</vcount>"}}),
         tooMany.arg("vertex_weights").arg(99).arg(8000000014LL).arg("its \"v\"").arg(18)},
        {"an array count far beyond its text",
         EditedFixture("halvane_extension.dae", {{"count=\"18\">-0.5", "count=\"1000000000\">-0.5"}}),
         tooMany.arg("float_array").arg(40).arg(1000000000).arg("its text").arg(28)},
        {"a name array count beyond its text",
         EditedFixture(
             "halvane_extension.dae",
             {{JointNames, "<Name_array id=\"Strip-joints-array\" count=\"70000\">Bone0 Bone1</Name_array>"}}),
         tooMany.arg("Name_array").arg(71).arg(70000).arg("its text").arg(6)},
        {"a triangle count far beyond its <p>",
         EditedFixture("halvane_extension.dae",
                       {{TrianglesTag, "<triangles material=\"Skin-material\" count=\"100000000\">"}}),
         tooMany.arg("triangles").arg(58).arg(600000000).arg("its \"p\"").arg(25)},
        {"an input offset far beyond its <p>",
         EditedFixture("halvane_extension.dae",
                       {{"source=\"#Strip-normals\" offset=\"1\"", "source=\"#Strip-normals\" offset=\"99999999\""}}),
         tooMany.arg("triangles").arg(58).arg(1200000000).arg("its \"p\"").arg(25)},
        {"a polylist count far beyond its <vcount>",
         EditedFixture("halvane_extension.dae", AsPolylist("100000000", "3 3 3 3")),
         tooMany.arg("polylist").arg(58).arg(100000000).arg("its \"vcount\"").arg(4)},
        {"a polylist <vcount> entry far beyond its <p>",
         EditedFixture("halvane_extension.dae", AsPolylist("4", "3 3 3 400000000")),
         tooMany.arg("polylist").arg(58).arg(800000018).arg("its \"p\"").arg(25)},
        {"a line count beyond the whole file", EditedFixture("halvane_extension.dae", WithLines("5000")),
         tooMany.arg("lines").arg(58).arg(10000).arg("the file").arg(4590)},
        {"elements nested deeper than allowed", NestedFixture(ColladaConsistencyCheck::MaxDepth),
         "Elements nest deeper than 256 levels at line 11"},
        // Assimp drops a mesh whose positions are all one point, without a word.
        {"a stride of 0",
         EditedFixture("halvane_extension.dae", {{"count=\"6\" stride=\"3\"", "count=\"6\" stride=\"0\""}}),
         "The accessor of source \"Strip-positions\" at line 42 has a stride of 0"},
        // A name from the file is put into the message as it is, "%2" and all.
        {"a stride of 0 in a source whose id holds %2",
         EditedFixture("halvane_extension.dae", {{"count=\"6\" stride=\"3\"", "count=\"6\" stride=\"0\""},
                                                 {"<source id=\"Strip-positions\"", "<source id=\"Strip%2positions\""},
                                                 {"source=\"#Strip-positions\"", "source=\"#Strip%2positions\""}}),
         "The accessor of source \"Strip%2positions\" at line 42 has a stride of 0"},
        {"NaN", EditedFixture("halvane_extension.dae", {{"-0.5 2 0", "-0.5 nan 0"}}), nonFinite.arg("nan")},
        {"infinity with a sign", EditedFixture("halvane_extension.dae", {{"-0.5 2 0", "-0.5 -INF 0"}}),
         nonFinite.arg("-INF")},
        {"a value beyond a float's range", EditedFixture("halvane_extension.dae", {{"-0.5 2 0", "-0.5 1e39 0"}}),
         nonFinite.arg("1e39")},
        {"just beyond a float's range", EditedFixture("halvane_extension.dae", {{"-0.5 2 0", "-0.5 3.5E+38 0"}}),
         nonFinite.arg("3.5E+38")},
        {"NaN written with character references",
         EditedFixture("halvane_extension.dae", {{"-0.5 2 0", "-0.5 &#110;&#x61;n 0"}}),
         nonFinite.arg("&#110;&#x61;n")},
        {"forty digits",
         EditedFixture("halvane_extension.dae", {{"-0.5 2 0", "-0.5 1000000000000000000000000000000000000000 0"}}),
         nonFinite.arg("1000000000000000000000000000000000000000")},
        // Assimp's loader follows instances recursively and overflows the stack on a loop.
        {"a node that instances itself",
         EditedFixture(
             "halvane_extension.dae",
             {{"<node id=\"Bone0\"", "<node id=\"Loop\"><instance_node url=\"#Loop\"/></node><node id=\"Bone0\""}}),
         "Node \"Loop\" at line 184 contains an instance of itself"},
        {"a loop through a nested node and a library node",
         WithLibraryNodes("<node id=\"Outer\"><node name=\"Inner\"><instance_node url=\"#Uses\"/></node></node>",
                          "Outer"),
         "Node \"Uses\" at line 185 contains an instance of itself"},
        {"instances that multiply beyond 100,000 nodes", WithLibraryNodes(NodeChain(17, 2), "n17"),
         "Node \"Uses\" at line 185 brings the scene, with the nodes it instances, beyond 100000 nodes"},
        {"instances that chain deeper than allowed", WithLibraryNodes(NodeChain(300, 1), "n300"),
         "Node \"Uses\" at line 185 and the nodes it instances nest deeper than 256 levels"},
        {"an entity that refers to another",
         EditedFixture("halvane_extension.dae",
                       {{"<COLLADA ", "<!DOCTYPE COLLADA [<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;\">]><COLLADA "}}),
         entity.arg("b").arg("which refers to other entities")},
        {"an external entity",
         EditedFixture("halvane_extension.dae",
                       {{"<COLLADA ", "<!DOCTYPE COLLADA [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><COLLADA "}}),
         entity.arg("e").arg("which names an external resource")},
        {"a parameter entity",
         EditedFixture("halvane_extension.dae", {{"<COLLADA ", "<!DOCTYPE COLLADA [<!ENTITY % p \"x\">]><COLLADA "}}),
         entity.arg("p").arg("a parameter entity")},
    };
    // These messages are compared whole too, so the limits written in them, such as 256 levels and
    // 100000 nodes, have to follow any change to the check's own limits.
    for (const auto& c : cases)
        EXPECT_EQ(ProblemOf(c.bytes), c.problem) << c.name;
}
