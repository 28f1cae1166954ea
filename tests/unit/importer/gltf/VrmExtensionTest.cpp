/*
 * Checks how VrmExtension reads the humanoid and the expressions of an avatar in both VRM layouts,
 * and that faulty entries are dropped one by one with a warning. Most cases put an extensions
 * object into a small fixed document, pass it to FromDocument through Expect, and compare the
 * result and the log. The last two tests go through Read instead, which starts from the bytes of a
 * JSON or binary model. Warnings are collected by a TestFramework, so one must exist before the
 * reading starts.
 */
#include "importer/gltf/VrmExtension.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestFramework.h"
#include "tests/support/GltfTestDocument.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <ostream>

using Version = VrmExtension::Version;
using Expression = VrmExtension::Expression;

// Lets gtest print expressions readably when a comparison fails. It stands outside the unnamed
// namespace so that argument-dependent lookup finds it beside VrmExtension.
std::ostream& operator<<(std::ostream& out, const Expression& e)
{
    out << e.name.toStdString() << (e.binary ? " binary" : "") << " {";
    for (const VrmExtension::MorphBind& b : e.binds)
        out << " (" << b.mesh << ", " << b.target << ", " << b.weight << ")";
    return out << " }";
}

namespace
{
// The avatar.vrm in it is the name the tests pass to the reader, so a case lists only the text
// after it.
const QString Prefix = "Warning: [VelquorVadaRuravIzizod]: avatar.vrm: ";

// Nodes 0 and 1 are bones (1 without a name), 2 holds mesh 0 (two morph targets), 3 mesh 1
// (two primitives of one morph target each); the extensions are the case's.
QJsonObject Document(const QByteArray& extensions)
{
    const QByteArray text = R"({"nodes": [{"name": "Hips"}, {"name": ""}, {"name": "Face", "mesh": 0},
                                          {"name": "Body", "mesh": 1}],
                               "meshes": [{"primitives": [{"targets": [{}, {}]}]},
                                          {"primitives": [{"targets": [{}]}, {"targets": [{}]}]}],
                               "extensions": )" + extensions + "}";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // A slip in a case's JSON would otherwise give an empty document, which reads like a model
    // without the extension.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << extensions.toStdString();
    return document.object();
}

struct Case
{
    const char* name;
    QByteArray extensions;
    Version version;
    // Role to node name. A node with an empty name appears by its index, so node 1 is nodes[1].
    QMap<QString, QString> humanoid;
    // In the order they are read. A bind holds a mesh index, a morph target index and a weight
    // from 0 to 1, whichever version it came from.
    std::vector<Expression> expressions;
    QStringList warnings; // after the prefix
};

void Expect(const Case& c)
{
    // One framework per case, made before the read, so that its log holds this case's warnings and
    // no others.
    TestFramework framework;
    const VrmExtension read = VrmExtension::FromDocument(Document(c.extensions), "avatar.vrm");
    EXPECT_EQ(read.version, c.version) << c.name;
    EXPECT_EQ(read.humanoid, c.humanoid) << c.name;
    EXPECT_EQ(read.expressions, c.expressions) << c.name;
    QStringList warnings;
    for (const QString& w : c.warnings)
        warnings << Prefix + w;
    // Compares the full list in order, so an extra, missing or misplaced warning fails too, and a
    // case without warnings proves that none was logged.
    EXPECT_EQ(framework.Log().LinesStartingWith("Warning: "), warnings) << c.name;
}
} // namespace

TEST(VrmExtensionTest, ReadsHumanoidsAndExpressionsOfBothVersions)
{
    // VRM 0.x binds name a mesh directly and weigh up to 100, so 50 becomes 0.5. VRM 1.0 binds
    // name a node, whose mesh is looked up: node 2 gives mesh 0 and node 3 gives mesh 1. Joy and
    // aa bind no morph target and are dropped without a warning, while a bind of weight 0 is kept.
    // In the case with both versions, reading 0.x would give nodes[1] for hips instead of Hips.
    const Case cases[] = {
        {"VRM 0.x: bones by node, groups by name or preset, weights out of 100",
         R"({"VRM": {"humanoid": {"humanBones": [{"bone": "hips", "node": 0, "useDefaultValues": true},
                                                 {"bone": "spine", "node": 1}]},
                     "blendShapeMaster": {"blendShapeGroups": [
                         {"name": "Blink", "presetName": "blink", "isBinary": true,
                          "binds": [{"mesh": 0, "index": 1, "weight": 100}, {"mesh": 1, "index": 0, "weight": 50}]},
                         {"name": "", "presetName": "a", "binds": [{"mesh": 0, "index": 0, "weight": 25}]},
                         {"name": "Joy", "presetName": "joy", "binds": [], "materialValues": [{}]}]}}})",
         Version::Zero,
         {{"hips", "Hips"}, {"spine", "nodes[1]"}},
         {{"Blink", true, {{0, 1, 1.0f}, {1, 0, 0.5f}}}, {"a", false, {{0, 0, 0.25f}}}},
         {}},
        {"VRM 1.0: bones by role, presets and custom expressions, binds by node",
         R"({"VRMC_vrm": {"humanoid": {"humanBones": {"hips": {"node": 0}, "head": {"node": 3}}},
                          "expressions": {
                              "preset": {"happy": {"morphTargetBinds": [{"node": 2, "index": 1, "weight": 0.5},
                                                                        {"node": 3, "index": 0, "weight": 0}]},
                                         "aa": {"isBinary": false, "overrideBlink": "none"}},
                              "custom": {"smirk": {"isBinary": true,
                                                   "morphTargetBinds": [{"node": 3, "index": 0, "weight": 1}]}}}}})",
         Version::One,
         {{"head", "Body"}, {"hips", "Hips"}},
         {{"happy", false, {{0, 1, 0.5f}, {1, 0, 0.0f}}}, {"smirk", true, {{1, 0, 1.0f}}}},
         {}},
        {"both versions: 1.0 is read",
         R"({"VRM": {"humanoid": {"humanBones": [{"bone": "hips", "node": 1}]}},
             "VRMC_vrm": {"humanoid": {"humanBones": {"hips": {"node": 0}}}}})",
         Version::One,
         {{"hips", "Hips"}},
         {},
         {}},
        {"no VRM extension", R"({"KHR_materials_unlit": {}})", Version::None, {}, {}, {}},
    };
    for (const Case& c : cases)
        Expect(c);
}

// A fault costs only the smallest part that holds it: a bind, a bone, an expression or a list. The
// version is still reported when everything inside is left out, except when the extension itself
// is not an object.
TEST(VrmExtensionTest, FaultsAreWarnedAndLeftOut)
{
    // Entries are numbered by their place in the list, dropped ones included, so bind 3 of group O
    // survives with its 10 out of 100 read as 0.1. Of two equal roles or names the first stays.
    // Weights out of range are refused, not clamped. Mesh 1 counts as having 1 morph target
    // although each of its two primitives lists one, since the primitives share their targets. A
    // preset called unknown does not serve as a name.
    const Case cases[] = {
        {"an extension that is not an object", R"({"VRM": []})", Version::None, {}, {}, {
             "The VRM extension VRM is not an object: no humanoid or expressions read"}},
        {"0.x: lists of the wrong kind",
         R"({"VRM": {"humanoid": {"humanBones": {"hips": {"node": 0}}}, "blendShapeMaster": []}})",
         Version::Zero, {}, {}, {
             "The VRM humanoid's humanBones is not an array: no humanoid read",
             "The VRM extension's blendShapeMaster is not an object: no expressions read"}},
        {"1.0: lists of the wrong kind",
         R"({"VRMC_vrm": {"humanoid": {"humanBones": [{"bone": "hips", "node": 0}]},
                          "expressions": {"preset": [], "custom": {"wink": 3}}}})",
         Version::One, {}, {}, {
             "The VRM humanoid's humanBones is not an object: no humanoid read",
             "The VRM expression list's preset is not an object: left out",
             "VRM expression wink is not an object: left out"}},
        {"0.x: bad bone entries beside a good one",
         R"({"VRM": {"humanoid": {"humanBones": [{"bone": "hips", "node": 4}, {"bone": "spine", "node": 1},
                                                 {"bone": "spine", "node": 0}, {"node": 0}, {"bone": "head"},
                                                 {"bone": "", "node": 0}]}}})",
         Version::Zero, {{"spine", "nodes[1]"}}, {}, {
             "VRM humanoid bone 0's node does not name one of the 4 items there are: left out",
             "VRM humanoid bone 2 is given a second time: left out",
             "VRM humanoid bone 3 is not an object with a bone name: left out",
             "VRM humanoid bone 4 names no node: left out",
             "VRM humanoid bone 5 has an empty role: left out"}},
        {"0.x: binds naming missing meshes and targets, weights beyond 100, a second name",
         R"({"VRM": {"blendShapeMaster": {"blendShapeGroups": [
                {"name": "O", "binds": [{"mesh": 2, "index": 0, "weight": 100}, {"mesh": 0, "index": 2, "weight": 100},
                                        {"mesh": 0, "index": 1, "weight": 150}, {"mesh": 1, "index": 0, "weight": 10},
                                        {"index": 0, "weight": 10}, 7]},
                {"presetName": "unknown", "binds": [{"mesh": 0, "index": 0, "weight": 100}]},
                {"name": "O", "isBinary": 1, "binds": [{"mesh": 0, "index": 0, "weight": 100}]},
                {"name": "U", "binds": {}}]}}})",
         Version::Zero, {}, {{"O", false, {{1, 0, 0.1f}}}}, {
             "VRM blend shape group O's bind 0's mesh does not name one of the 2 items there are: left out",
             "VRM blend shape group O's bind 1 names none of the 2 morph targets of mesh 0: left out",
             "VRM blend shape group O's bind 2's weight is not a number from 0 to 100: left out",
             "VRM blend shape group O's bind 4 names no mesh: left out",
             "VRM blend shape group O's bind 5 is not an object: left out",
             "VRM blend shape group 1 has no name: left out",
             "VRM blend shape group O's isBinary is not true or false: read as false",
             "A second VRM expression is named O: left out",
             "VRM blend shape group 3's binds is not an array: left out"}},
        {"1.0: binds naming nodes without meshes, missing nodes and targets, weights beyond 1",
         R"({"VRMC_vrm": {"expressions": {"custom": {"oh": {"morphTargetBinds": [
                {"node": 0, "index": 0, "weight": 1}, {"node": 9, "index": 0, "weight": 1},
                {"node": 3, "index": 1, "weight": 1}, {"node": 2, "index": 0, "weight": 2},
                {"node": 2, "index": 0, "weight": "1"}, {"node": 2, "index": 1, "weight": 1}]}}}}})",
         Version::One, {}, {{"oh", false, {{0, 1, 1.0f}}}}, {
             "VRM expression oh's morph target bind 0 names node 0, which holds no mesh: left out",
             "VRM expression oh's morph target bind 1's node does not name one of the 4 items there are: left out",
             "VRM expression oh's morph target bind 2 names none of the 1 morph targets of mesh 1: left out",
             "VRM expression oh's morph target bind 3's weight is not a number from 0 to 1: left out",
             "VRM expression oh's morph target bind 4's weight is not a number from 0 to 1: left out"}},
    };
    for (const Case& c : cases)
        Expect(c);
}

TEST(VrmExtensionTest, ReadsTheJsonOfModelBytesAsAssimpDoes)
{
    TestFramework framework;
    // Of repeated keys the first counts, as in Assimp's reading of the same document.
    const QByteArray json = R"({"nodes": [{"name": "Hips"}, {"name": "Other"}],
        "extensions": {"VRMC_vrm": {"humanoid": {"humanBones": {"hips": {"node": 0}, "hips": {"node": 1}}}}}})";
    // The same JSON goes in bare and wrapped in a binary container, and both must give the same
    // humanoid. Taking the last of the repeated keys would give Other.
    for (const auto& model : {std::make_pair(json, GltfGuard::Format::Json),
                              std::make_pair(BinaryGltf(json, QByteArray()), GltfGuard::Format::Binary)})
    {
        const VrmExtension read = VrmExtension::Read(model.first, model.second, "avatar.vrm");
        // The inner parentheses keep the macro from splitting its argument at the comma between
        // the braces.
        EXPECT_EQ(read.humanoid, (QMap<QString, QString>{{"hips", "Hips"}}));
    }
    // The text is 6 bytes long and ends where the value should begin, hence byte 6 in the warning.
    const VrmExtension broken = VrmExtension::Read("{\"a\": ", GltfGuard::Format::Json, "avatar.vrm");
    EXPECT_EQ(broken.version, Version::None);
    // A binary glTF needs 12 bytes of header and 8 of chunk header, so these 4 must be turned down
    // before either is read.
    EXPECT_EQ(VrmExtension::Read("glTF", GltfGuard::Format::Binary, "avatar.vrm").version, Version::None);
    // The framework has watched all four reads, so this also shows that the two good models logged
    // nothing.
    EXPECT_EQ(framework.Log().LinesStartingWith("Warning: "),
              (QStringList{Prefix + "The JSON is not well-formed at byte 6: a value is missing: no VRM extension read",
                           Prefix + "The binary glTF holds 4 bytes, fewer than its header and a chunk's header: no "
                                    "VRM extension read"}));
}

TEST(VrmExtensionTest, ReadsTheCorpusAvatars)
{
    // The corpus lies outside the source tree, in a folder beside it, and may be missing.
    const QString folder = QStringLiteral(VELQUOR_SOURCE_DIR "/../shared/corpus/gltf/");
    const struct
    {
        const char* file;
        Version version;
        // The number of roles filled. Roles are the map's keys, so each counts once.
        int roles;
        // The name of the node that fills the hips role. It is the model's own spelling, whereas
        // the role is looked up in lower case for both versions.
        const char* hips;
    } cases[] = {
        {"VRM0_sphere/sphere.vrm", Version::Zero, 22, "Hips"},
        {"VRM1_debug_robot/debug_robot.vrm", Version::One, 53, "hips"},
    };
    for (const auto& c : cases)
    {
        QFile file(folder + c.file);
        // Skipping returns from the test, so the first file that cannot be opened ends it for the
        // files after it as well.
        if (!file.open(QIODevice::ReadOnly))
            GTEST_SKIP() << "The corpus is absent: " << file.fileName().toStdString();
        TestFramework framework;
        const VrmExtension read = VrmExtension::Read(file.readAll(), GltfGuard::Format::Binary, c.file);
        EXPECT_EQ(read.version, c.version) << c.file;
        EXPECT_EQ(read.humanoid.value("hips"), c.hips) << c.file;
        EXPECT_EQ(read.humanoid.size(), c.roles) << c.file;
        // Neither file's expressions move a morph target.
        EXPECT_TRUE(read.expressions.empty()) << c.file;
        // Real avatars must read without a single warning, which guards against checks that are
        // too strict.
        EXPECT_EQ(framework.Log().LinesStartingWith("Warning: "), QStringList()) << c.file;
    }
}
