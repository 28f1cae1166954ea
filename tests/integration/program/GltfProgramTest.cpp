// velquor-avatar with glTF 2.0 models: a .gltf with its buffer and picture beside it, a .glb made
// from a fixture, and the same files from a web server; each written and read back by Ogre's tools.
#include "tests/integration/program/ProgramRunner.h"
#include "tests/support/TestWebServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace
{
// VELQUOR_FIXTURES_DIR has to be a string literal, since it is joined to "/gltf" at compile time.
const QString fixtures = QStringLiteral(VELQUOR_FIXTURES_DIR "/gltf");

// Binary glTF stores its numbers with the lowest byte first whatever the machine, so 2 is appended
// as 02 00 00 00.
void AppendWord(QByteArray& bytes, quint32 word)
{
    char little[4];
    qToLittleEndian(word, little);
    bytes.append(little, 4);
}

// The fixture two_joints.gltf as a binary glTF: its data: URI's bytes become the BIN chunk.
QByteArray TwoJointsBinary()
{
    QJsonObject document = QJsonDocument::fromJson(Bytes(fixtures + "/two_joints.gltf")).object();
    QJsonArray buffers = document.value("buffers").toArray();
    QJsonObject buffer = buffers.at(0).toObject();
    // take also removes the uri. A first buffer without one is how a .glb points at its BIN chunk;
    // if the uri stayed, the data would still come from the JSON and the chunk would go untested.
    const QString uri = buffer.take("uri").toString();
    QByteArray bin = QByteArray::fromBase64(uri.mid(uri.indexOf(',') + 1).toLatin1());
    // Qt's JSON values are copies, so the changed buffer has to go back into the array, and the
    // array into the document.
    buffers.replace(0, buffer);
    document.insert("buffers", buffers);
    QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);
    // Chunks must end on a multiple of four bytes. Spaces keep the JSON valid and zeros fill the
    // binary part. This has to come before the lengths are written, because they count the
    // padding: 1001 bytes of JSON become 1004.
    while (json.size() % 4)
        json += ' ';
    while (bin.size() % 4)
        bin += '\0';
    QByteArray bytes = "glTF";
    // The version of the container format, right after the magic word.
    AppendWord(bytes, 2);
    // The length of the whole file: 12 bytes of header, then 8 bytes of length and type before
    // each chunk's data. With 1004 bytes of JSON and 400 of data that is 12 + 8 + 1004 + 8 + 400 =
    // 1432.
    AppendWord(bytes, 12 + 8 + json.size() + 8 + bin.size());
    AppendWord(bytes, json.size());
    bytes += "JSON" + json;
    AppendWord(bytes, bin.size());
    // The explicit length keeps the zero byte that ends the chunk's type; a plain literal would
    // stop at it and append three bytes, shifting all the data after it.
    bytes += QByteArray("BIN\0", 4) + bin;
    return bytes;
}

// The fixture two_joints.gltf with its document and its buffer's bytes edited, as a .gltf.
QByteArray TwoJointsEdited(const std::function<void(QJsonObject& document, QByteArray& buffer)>& edit)
{
    QJsonObject document = QJsonDocument::fromJson(Bytes(fixtures + "/two_joints.gltf")).object();
    QJsonArray buffers = document.value("buffers").toArray();
    QJsonObject buffer = buffers.at(0).toObject();
    const QString uri = buffer.value("uri").toString();
    const int comma = uri.indexOf(',');
    QByteArray bytes = QByteArray::fromBase64(uri.mid(comma + 1).toLatin1());
    // The edit sees the decoded bytes, not base64. Its changes to the document's "buffers" are
    // lost, because the array copied above is put back afterwards. The buffer's byteLength also
    // stays as it was, so an edit should overwrite bytes and not add or remove them.
    edit(document, bytes);
    buffer.insert("uri", uri.left(comma + 1) + QString::fromLatin1(bytes.toBase64()));
    buffers.replace(0, buffer);
    document.insert("buffers", buffers);
    return QJsonDocument(document).toJson();
}

// Gives each test a temporary folder holding a model of three files and a .glb, which can be
// reached both as local files and through a web server.
class GltfProgram : public ::testing::Test
{
protected:
    // The comma expression makes the folder before the server is constructed on it. The models are
    // put there afterwards.
    GltfProgram() : served(work.filePath("served")), server((QDir().mkpath(served), served))
    {
        for (const char* name : {"external_files.gltf", "external_files.bin", "external_files.png"})
            QFile::copy(fixtures + "/" + name, served + "/" + name);
        Write(served + "/two_joints.glb", TwoJointsBinary());
    }

    // A fatal assertion cannot stand in a constructor. Failing here instead keeps the test's body
    // from running without a server.
    void SetUp() override { ASSERT_EQ(server.Error(), QString()); }

    // The files of a run's output folder, by name.
    QStringList OutputFiles(const QString& out) const { return QDir(out).entryList(QDir::Files, QDir::Name); }

    // Ogre's own tools read the mesh and the skeleton written.
    void ExpectOgreReads(const QString& out, const QString& stem) const
    {
        // An empty string means that the tools read the file; anything else is their complaint,
        // which the failure then shows.
        EXPECT_EQ(ReadWithOgreTools(out + "/" + stem + ".mesh"), QString());
        EXPECT_EQ(ReadWithOgreTools(out + "/" + stem + ".skeleton"), QString());
    }

    // The order of these members matters: served is made from work, and server from served. They
    // are destroyed in reverse, so the server is gone before its folder is deleted.
    QTemporaryDir work;
    QString served;
    TestWebServer server;
};
} // namespace

TEST_F(GltfProgram, LocalModelsConvertWithTheirFiles)
{
    const struct
    {
        const char* model;
        QStringList files;
    } cases[] = {
        {"external_files.gltf", {"external_files.json", "external_files.material", "external_files.mesh",
                                 "external_files.png", "external_files.skeleton"}},
        {"two_joints.glb", {"two_joints.json", "two_joints.material", "two_joints.mesh", "two_joints.skeleton"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.model);
        const QString out = work.filePath(QString("out-") + c.model);
        // Taken before and after the run, to show that converting leaves the model's own folder as
        // it was.
        const QStringList servedBefore = FolderSnapshot(served);
        const ProgramRun run = ProgramRun::Avatar({"--out", out, served + "/" + c.model}, work.path());
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        EXPECT_TRUE(run.output.contains("animations: 1: Bend (1.00 s)")) << Describe(run);
        EXPECT_EQ(OutputFiles(out), c.files);
        // completeBaseName drops just the last suffix, so external_files.gltf gives the stem
        // external_files.
        ExpectOgreReads(out, QFileInfo(c.model).completeBaseName());
        EXPECT_EQ(FolderSnapshot(served), servedBefore);
    }
    // The picture must arrive byte for byte, not decoded and encoded again.
    EXPECT_EQ(Bytes(work.filePath("out-external_files.gltf/external_files.png")), Bytes(served + "/external_files.png"));
}

TEST_F(GltfProgram, ModelsOnAServerHaveTheirFilesFetchedRelativeToTheirUrl)
{
    const QString out = work.filePath("out");
    // A cache inside the test's own folder starts empty, so the files have to be requested from
    // the server.
    const QString cache = work.filePath("cache");
    const ProgramRun run = ProgramRun::Avatar({"--cache", cache, "--out", out, server.Url("external_files.gltf")},
                                              work.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(OutputFiles(out), QStringList({"external_files.json", "external_files.material", "external_files.mesh",
                                             "external_files.png", "external_files.skeleton"}));
    EXPECT_EQ(Bytes(out + "/external_files.png"), Bytes(served + "/external_files.png"));
    ExpectOgreReads(out, "external_files");
    // An entry has to match whole, so a file asked for but answered with another status does not
    // count.
    const QStringList requests = server.Requests();
    for (const char* name : {"external_files.gltf", "external_files.bin", "external_files.png"})
        EXPECT_TRUE(requests.contains(QString("GET /%1 200 plain").arg(name))) << requests.join("\n").toStdString();

    // A buffer the server does not have fails the avatar with the reason, and nothing is written.
    QFile::remove(served + "/external_files.bin");
    const QString cacheless = work.filePath("out-missing");
    // A second, empty cache: the first one could still supply the buffer just removed from the
    // server.
    const ProgramRun missing = ProgramRun::Avatar({"--cache", work.filePath("cache2"), "--out", cacheless,
                                                   server.Url("external_files.gltf")},
                                                  work.path());
    EXPECT_EQ(missing.exitCode, 1) << Describe(missing);
    EXPECT_TRUE(missing.output.contains("Buffer 0's file \"external_files.bin\" could not be had")) << Describe(missing);
    // A folder that was never made lists as empty too, so this holds whether or not the program
    // created it.
    EXPECT_TRUE(OutputFiles(cacheless).isEmpty());
}

// An exit code of 0 would not show that a comparison took place, so the line with the measured
// deviation is looked for as well.
TEST_F(GltfProgram, TheCheckComparesTheConversionWithTheGltfItself)
{
    const ProgramRun run = ProgramRun::Avatar({"--check", "--out", work.filePath("out"), served + "/two_joints.glb"},
                                              work.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(run.output.contains("/two_joints.glb: check: Bend: largest deviation ")) << Describe(run);
    EXPECT_FALSE(run.output.contains("does not move as its source")) << Describe(run);
}

TEST_F(GltfProgram, CorpusModelsConvertAndOgresToolsReadThem)
{
    // Khronos' samples, a three.js robot and VRM files (kept outside this repository).
    const QDir corpus(QStringLiteral(VELQUOR_SOURCE_DIR "/../shared/corpus/gltf"));
    QStringList models;
    for (const QString& folder : corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QString& file : QDir(corpus.filePath(folder)).entryList({"*.gltf", "*.glb", "*.vrm"}, QDir::Files))
            models << corpus.filePath(folder + "/" + file);
    // A missing corpus folder also lists as empty, so a machine without it skips the test and does
    // not fail.
    if (models.isEmpty())
        GTEST_SKIP() << "no glTF corpus at " << corpus.absolutePath().toStdString();
    for (const QString& model : models)
    {
        SCOPED_TRACE(model.toStdString());
        const QString out = work.filePath("corpus-" + QFileInfo(model).fileName());
        const ProgramRun run = ProgramRun::Avatar({"--strict", "--out", out, model}, work.path());
        // The first model that does not convert ends the test; the trace above names it.
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        const QString stem = QFileInfo(model).completeBaseName();
        EXPECT_EQ(ReadWithOgreTools(out + "/" + stem + ".mesh"), QString());
        // A model may come out without a skeleton, so one is read only where it was written.
        if (QFile::exists(out + "/" + stem + ".skeleton"))
            EXPECT_EQ(ReadWithOgreTools(out + "/" + stem + ".skeleton"), QString());
    }
}

TEST_F(GltfProgram, ASceneSetsUpItsGltfAvatarsAndReportsThem)
{
    // local:// references: the .gltf's files come through the asset system's local storage.
    const QString avatar = "<entity id=\"%1\"><component type=\"EC_VaroRarari\" sync=\"1\">"
                           "<attribute value=\"%2\" name=\"Appearance ref\"/></component></entity>";
    // arg fills the lowest marker left, so the entity's id must be given first and the reference
    // second. Entities 1 and 2 share a model on purpose.
    Write(served + "/scene.xml", ("<scene>" + avatar.arg(1).arg("local://external_files.gltf") +
                                  avatar.arg(2).arg("local://external_files.gltf") +
                                  avatar.arg(3).arg("local://two_joints.glb") + "</scene>").toUtf8());
    const QString out = work.filePath("out");
    const QString report = work.filePath("report.json");
    const ProgramRun run =
        ProgramRun::Avatar({"--scene", served + "/scene.xml", "--out", out, "--report", report}, work.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    // This counts avatars, not models: three are written although there are two different models.
    // The folder below therefore holds 5 + 4 = 9 files, with no second set for the repeated one.
    EXPECT_TRUE(run.output.contains("summary: 3 of 3 avatar(s) written")) << Describe(run);
    EXPECT_EQ(OutputFiles(out), QStringList({"external_files.json", "external_files.material", "external_files.mesh",
                                             "external_files.png", "external_files.skeleton", "two_joints.json",
                                             "two_joints.material", "two_joints.mesh", "two_joints.skeleton"}));
    ExpectOgreReads(out, "external_files");
    const QByteArray written = Bytes(report);
    EXPECT_TRUE(written.contains("local://external_files.gltf") && written.contains("local://two_joints.glb"))
        << written.toStdString();
}

TEST_F(GltfProgram, VrmModelsReportTheirHumanoidAndExpressions)
{
    const QString corpus = QStringLiteral(VELQUOR_SOURCE_DIR "/../shared/corpus/gltf");
    const struct
    {
        QString model;
        // How many entries the report's humanoid object must have.
        int roles;
        const char* pose; // an expression's pose, or null
    } cases[] = {{fixtures + "/vrm0_expressions.gltf", 2, "Both"},
                 {fixtures + "/vrm1_expressions.gltf", 2, "Both"},
                 {corpus + "/VRM0_sphere/sphere.vrm", 22, nullptr},
                 {corpus + "/VRM1_debug_robot/debug_robot.vrm", 53, nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.model.toStdString());
        if (!QFile::exists(c.model))
            continue; // the corpus is kept outside this repository
        const QString out = work.filePath("vrm-" + QFileInfo(c.model).fileName());
        const ProgramRun run = ProgramRun::Avatar({"--check", "--strict", "--out", out, c.model}, work.path());
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        const QString stem = QFileInfo(c.model).completeBaseName();
        const QJsonObject report = QJsonDocument::fromJson(Bytes(out + "/" + stem + ".json")).object();
        const QJsonObject humanoid = report.value("humanoid").toObject();
        EXPECT_EQ(humanoid.size(), c.roles);
        // A missing key reads as an empty string, so this also fails when the hips have no entry
        // at all.
        EXPECT_FALSE(humanoid.value("hips").toString().isEmpty());
        // The names are collected first so that a failure can list the poses there are.
        QStringList poses;
        for (const QJsonValue& pose : report.value("poses").toArray())
            poses << pose.toObject().value("name").toString();
        if (c.pose)
            EXPECT_TRUE(poses.contains(c.pose)) << poses.join(", ").toStdString();
        EXPECT_EQ(report.value("messages").toObject().value("errors").toInt(), 0) << Describe(run);
        ExpectOgreReads(out, stem);
    }
}

// Each case damages or alters the same small model in one place. The two with broken numbers must
// fail and name the item at fault; the last is unusual but valid and must convert.
TEST_F(GltfProgram, BadValuesFailTheAvatarNamingTheirItemWithNothingWritten)
{
    const struct
    {
        const char* name;
        // Changes the parsed document, the decoded buffer or both, as TwoJointsEdited hands them
        // over.
        std::function<void(QJsonObject&, QByteArray&)> edit;
        int exitCode;
        // Text the program's output must contain, for failures and successes alike.
        QString said;
    } cases[] = {
        {"times going back",
         [](QJsonObject&, QByteArray& buffer)
         {
             const float later = 2.0f; // the first of the animation's two key times (bytes 344 on)
             // Overwrites four bytes in place. Bend lasts 1.00 s, so a first key at 2 s lies after
             // the second; keys count from 0, and the message therefore blames key 1.
             qToLittleEndian(later, buffer.data() + 344);
         },
         1, "Key 1 of the rotation of \"Upper\" in animation \"Bend\" comes before the key it follows"},
        {"a vertex weighted a thousand times",
         [](QJsonObject&, QByteArray& buffer) { qToLittleEndian(1000.0f, buffer.data() + 96); }, 1,
         "'s vertex 0 has weights that sum to 1000 (counting those above zero), not about 1"},
        {"a node's extras a number, as glTF allows",
         [](QJsonObject& document, QByteArray&)
         {
             // Each level is a copy, so the node goes back into the array and the array into the
             // document.
             QJsonArray nodes = document.value("nodes").toArray();
             QJsonObject node = nodes.at(0).toObject();
             node.insert("extras", 7);
             nodes.replace(0, node);
             document.insert("nodes", nodes);
         },
         0, "animations: 1: Bend (1.00 s)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases take turns with this one file name, but each has an output folder of its own,
        // so files from one case cannot upset the check for an empty folder in another.
        const QString model = served + "/edited.gltf";
        Write(model, TwoJointsEdited(c.edit));
        const QString out = work.filePath(QString("out-") + c.name);
        const ProgramRun run = ProgramRun::Avatar({"--out", out, model}, work.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
        EXPECT_TRUE(run.output.contains(c.said)) << Describe(run);
        // Checks both directions: a failed run must leave nothing, and a successful one must leave
        // something.
        EXPECT_EQ(OutputFiles(out).isEmpty(), c.exitCode != 0) << OutputFiles(out).join(", ").toStdString();
    }
}
