/*
 * Runs the converter as a user does and judges it by its exit code, its printed lines and the
 * files it leaves. Each test gets a new temporary folder with a copy of the sample model and its
 * texture, and names an output folder that does not exist yet. Reports are checked field by field;
 * meshes and skeletons go through Ogre's tools, which must run before a test reads the XML beside
 * them. Snapshots of a folder before and after a run show that inputs stay untouched, so they are
 * taken once the setup has written its files.
 */
#include "tests/integration/program/ProgramRunner.h"
#include "tests/support/SampleAvatarVariants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// Has to stand above the two paths built from it: globals of one file are initialised in the order
// they are written.
const QString samplesFolder = QStringLiteral(VELQUOR_SOURCE_DIR "/samples");
const QString sampleModel = samplesFolder + "/sample-avatar.dae";
const QString sampleTexture = samplesFolder + "/sample-avatar-skin.png";

// A file that cannot be opened reads as an empty string. A check that some text is absent would
// then pass, so such a check needs another beside it that shows the file is there.
QString Text(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A missing file, broken JSON or a top level that is no object all give an empty object. A key it
// lacks reads as 0, false or an empty string, so pair a check for such a value with one for a
// value that must be present.
QJsonObject Json(const QString& path)
{
    return QJsonDocument::fromJson(Text(path).toUtf8()).object();
}

class AvatarProgram : public ::testing::Test
{
protected:
    // The copies let a test write beside the model without touching the source tree. The output
    // folder is only named here, never made: making it is the program's part.
    AvatarProgram() : models(work.filePath("models")), out(work.filePath("out"))
    {
        QDir().mkpath(models);
        QFile::copy(sampleModel, models + "/sample-avatar.dae");
        QFile::copy(sampleTexture, models + "/sample-avatar-skin.png");
    }

    // The output folder's files (names only, sorted); empty when it does not exist.
    QStringList OutputFiles() const { return QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Must stay the first member: members are initialised in the order of declaration, and models
    // and out are built from its path. The folder and its content are removed with the fixture,
    // after each test.
    QTemporaryDir work;
    QString models;
    QString out;
};

} // namespace

TEST_F(AvatarProgram, SampleBecomesFilesThatOgreToolsRead)
{
    // This run reads the sample where it lies in the source tree, so anything written beside the
    // model would show up as a difference here.
    const QStringList before = FolderSnapshot(samplesFolder);
    const ProgramRun run = ProgramRun::Avatar({"--out", out, sampleModel}, work.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(FolderSnapshot(samplesFolder), before);
    // The exact list has to be checked before ReadWithOgreTools runs, because that leaves its XML
    // files in the same folder.
    EXPECT_EQ(OutputFiles(), QStringList({"sample-avatar-skin.png", "sample-avatar.json", "sample-avatar.material",
                                          "sample-avatar.mesh", "sample-avatar.skeleton"}));
    EXPECT_TRUE(run.output.contains("velquor-avatar: read " + sampleModel)) << Describe(run);
    EXPECT_TRUE(run.output.contains("velquor-avatar: converting " + sampleModel));
    EXPECT_TRUE(run.output.contains("velquor-avatar: converted " + sampleModel + " in "));
    EXPECT_TRUE(run.output.contains("animations: 2: walk (1.50 s), wave (1.50 s)")) << Describe(run);

    const QString mesh = out + "/sample-avatar.mesh";
    const QString skeleton = out + "/sample-avatar.skeleton";
    // An empty string means that the tools read the file; otherwise the text tells what went
    // wrong. The call also leaves the XML that the next checks search.
    EXPECT_EQ(ReadWithOgreTools(mesh), QString());
    EXPECT_EQ(ReadWithOgreTools(skeleton), QString());
    const QString meshXml = Text(mesh + ".xml");
    EXPECT_TRUE(meshXml.contains("<skeletonlink name=\"sample-avatar.skeleton\"")) << meshXml.left(400).toStdString();
    EXPECT_TRUE(meshXml.contains("material=\"sample-avatar.0.material\"")) << meshXml.left(400).toStdString();
    EXPECT_TRUE(Text(skeleton + ".xml").contains("<animation name=\"wave\""));

    const QString materials = Text(out + "/sample-avatar.material");
    EXPECT_TRUE(materials.contains("material sample-avatar.0.material")) << materials.toStdString();
    EXPECT_TRUE(materials.contains("material sample-avatar.1.material")) << materials.toStdString();
    // The material gives the texture's bare file name, without a folder, so the image has to be
    // written beside it under that same name.
    EXPECT_TRUE(materials.contains("texture sample-avatar-skin.png")) << materials.toStdString();
    EXPECT_EQ(Text(out + "/sample-avatar-skin.png").toUtf8(), Text(sampleTexture).toUtf8());

    const QJsonObject report = Json(out + "/sample-avatar.json");
    EXPECT_EQ(report["source"].toString(), sampleModel);
    EXPECT_EQ(report["exporter"].toString(), "Velquor sample generator 1.0");
    EXPECT_EQ(report["upAxis"].toArray(), QJsonArray({0, 1, 0}));
    EXPECT_EQ(report["transform"].toObject()["rotation"].toArray(), QJsonArray({0, 180, 0}));
    EXPECT_EQ(report["transform"].toObject()["scale"].toArray(), QJsonArray({1, 1, 1}));
    const QJsonArray submeshes = report["submeshes"].toArray();
    ASSERT_EQ(submeshes.size(), 3);
    for (const QJsonValue& value : submeshes)
    {
        const QJsonObject submesh = value.toObject();
        EXPECT_EQ(submesh["vertices"].toInt(), 48);
        // 72 indices make 24 triangles for each submesh. With 48 vertices the highest index is 47,
        // which fits 16 bits with ease.
        EXPECT_EQ(submesh["indices"].toInt(), 72);
        EXPECT_EQ(submesh["indexBits"].toInt(), 16);
        // At least one bone for each of the 48 vertices: a lower count would leave some vertex
        // that no bone moves.
        EXPECT_GE(submesh["boneAssignments"].toInt(), 48);
        EXPECT_TRUE(submesh["material"].toString().startsWith("sample-avatar."));
    }
    const QJsonObject skeletonReport = report["skeleton"].toObject();
    const QJsonArray bones = skeletonReport["bones"].toArray();
    for (const char* joint : {"hips", "spine", "head", "arm_L", "arm_R", "leg_L", "leg_R"})
        EXPECT_TRUE(bones.contains(joint)) << joint;
    const QJsonArray animations = skeletonReport["animations"].toArray();
    ASSERT_EQ(animations.size(), 2);
    EXPECT_EQ(animations[0].toObject()["name"].toString(), "walk");
    EXPECT_DOUBLE_EQ(animations[0].toObject()["length"].toDouble(), 1.5);
    EXPECT_EQ(animations[1].toObject()["name"].toString(), "wave");
    // Each clip track is keyed on a grid of 100 steps and at its source's keys; the thinning
    // drops the keys of runs that stay put.
    const int tracks = animations[1].toObject()["tracks"].toInt();
    // A count of zero has to be ruled out first, for the limit below is a multiple of the tracks.
    EXPECT_GT(tracks, 0);
    EXPECT_GT(animations[1].toObject()["keyframes"].toInt(), 0);
    // The limit is an average of 100 keys for each track: one track may hold more if others hold
    // fewer.
    EXPECT_LE(animations[1].toObject()["keyframes"].toInt(), 100 * tracks);
    const QJsonArray materialList = report["materials"].toArray();
    ASSERT_EQ(materialList.size(), 2);
    // Gathers the textures of both materials into one list. The single entry expected means that
    // one material uses the skin, once, and the other has no texture.
    QStringList textures;
    for (const QJsonValue& material : materialList)
        for (const QJsonValue& texture : material.toObject()["textures"].toArray())
            textures << texture.toString();
    EXPECT_EQ(textures, QStringList({"sample-avatar-skin.png"}));
    EXPECT_EQ(report["messages"].toObject()["errors"].toInt(), 0);
}

TEST_F(AvatarProgram, ShapeKeysBecomePosesAndAPoseAnimationThatOgreToolsRead)
{
    const QString model = QStringLiteral(VELQUOR_SOURCE_DIR "/tests/fixtures/morph_chain.dae");
    const ProgramRun run = ProgramRun::Avatar({"--check", "--out", out, model}, work.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(run.output.contains("  poses: 2: Wide, Strip-lean")) << Describe(run);
    EXPECT_TRUE(run.output.contains("velquor-avatar: " + model + ": check: pose Wide: largest deviation 0 of the diagonal"))
        << Describe(run);

    // Reading the mesh with Ogre's tools comes first, since it writes the XML that the checks
    // below count and search.
    const QString mesh = out + "/morph_chain.mesh";
    ASSERT_EQ(ReadWithOgreTools(mesh), QString());
    const QString meshXml = Text(mesh + ".xml");
    EXPECT_TRUE(meshXml.contains("<pose target=\"submesh\" index=\"0\" name=\"Wide\">")) << meshXml.toStdString();
    EXPECT_TRUE(meshXml.contains("<pose target=\"submesh\" index=\"0\" name=\"Strip-lean\">"));
    // Two poses that move two vertices each give 2 x 2 = 4 offsets. Vertices that a pose leaves in
    // place must not be written, or the count would rise.
    EXPECT_EQ(meshXml.count("<poseoffset "), 4);
    EXPECT_TRUE(meshXml.contains("<animation name=\"animation\" length=\"2\">"));
    EXPECT_TRUE(meshXml.contains("<track target=\"submesh\" index=\"0\" type=\"pose\">"));
    // Pose indexes count from 0 in the order of the mesh, so index 1 is "Strip-lean", and
    // influence 1 applies it in full.
    EXPECT_TRUE(meshXml.contains("<poseref poseindex=\"1\" influence=\"1\" />"));

    const QJsonObject report = Json(out + "/morph_chain.json");
    // Arrays compare in order, so the report has to list the poses as the mesh does. The vertices
    // field counts those the pose moves.
    EXPECT_EQ(report["poses"].toArray(),
              QJsonArray({QJsonObject{{"name", "Wide"}, {"submesh", 0}, {"vertices", 2}},
                          QJsonObject{{"name", "Strip-lean"}, {"submesh", 0}, {"vertices", 2}}}));
    const QJsonObject animation = report["skeleton"].toObject()["animations"].toArray()[0].toObject();
    EXPECT_EQ(animation["name"].toString(), "animation");
    // The shape keys are driven by the clip of the same name: the skeleton's "animation" carries
    // this flag, and poseAnimations below lists its one pose track.
    EXPECT_TRUE(animation["drivesPoses"].toBool());
    const QJsonArray checkedPoses = report["check"].toObject()["poses"].toArray();
    ASSERT_EQ(checkedPoses.size(), 2);
    EXPECT_EQ(checkedPoses[1].toObject()["name"].toString(), "Strip-lean");
    // A small limit instead of an exact 0, as this pose's deviation comes from rounded arithmetic.
    EXPECT_LT(checkedPoses[1].toObject()["maxDeviation"].toDouble(), 1e-4);
    const QJsonObject poseAnimation = report["poseAnimations"].toArray()[0].toObject();
    EXPECT_EQ(poseAnimation["name"].toString(), "animation");
    EXPECT_EQ(poseAnimation["tracks"].toInt(), 1);
    // Avatars without shape keys say nothing of poses.
    const ProgramRun sample = ProgramRun::Avatar({"--out", out, sampleModel}, work.path());
    // Uses the same output folder, which is harmless, because every file takes its name from its
    // own model.
    ASSERT_EQ(sample.exitCode, 0) << Describe(sample);
    const QJsonObject sampleReport = Json(out + "/sample-avatar.json");
    EXPECT_FALSE(sampleReport.contains("poses"));
    EXPECT_FALSE(sampleReport["skeleton"].toObject()["animations"].toArray()[0].toObject().contains("drivesPoses"));
}

TEST_F(AvatarProgram, ModelReferencesOfEveryKind)
{
    // local:// is looked up in the current folder; its texture then comes through a transfer.
    const QStringList references = {"local://sample-avatar.dae", "file://" + models + "/sample-avatar.dae"};
    for (const QString& reference : references)
    {
        // The index gives out-0 and out-1, so neither reference can pass on the other's files.
        // This works because the references differ.
        const QString folder = work.filePath("out-" + QString::number(references.indexOf(reference)));
        const ProgramRun run = ProgramRun::Avatar({"--out", folder, reference}, models);
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        // The report keeps the reference as it was given, not the path it was resolved to.
        EXPECT_EQ(Json(folder + "/sample-avatar.json")["source"].toString(), reference);
        EXPECT_TRUE(QFile::exists(folder + "/sample-avatar-skin.png")) << Describe(run);
        EXPECT_EQ(ReadWithOgreTools(folder + "/sample-avatar.mesh"), QString());
    }
}

TEST_F(AvatarProgram, ModelWithoutBonesHasNoSkeletonFile)
{
    Write(models + "/rigid.dae", RigidSampleAvatarText().toUtf8());
    const ProgramRun run = ProgramRun::Avatar({"--out", out, models + "/rigid.dae"}, work.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    // No skeleton file may appear, and the mesh must still load in Ogre's tools below, so it must
    // not depend on one.
    EXPECT_FALSE(OutputFiles().contains("rigid.skeleton"));
    EXPECT_TRUE(Json(out + "/rigid.json")["skeleton"].isNull());
    EXPECT_EQ(ReadWithOgreTools(out + "/rigid.mesh"), QString());
}

TEST_F(AvatarProgram, ReportCountsTheVerticesOfMoreThanFourWeights)
{
    // The square's four corners have five or six weights each; the sample's vertices four at most.
    const QString square = QStringLiteral(VELQUOR_FIXTURES_DIR "/six_bones_five_weights.dae");
    // Both models go through one run, so the counts of the first would show up in the second's
    // report if they were carried over.
    const ProgramRun run = ProgramRun::Avatar({"--out", out, square, sampleModel}, work.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    // Chosen equals verticesOverFour: all four corners keep the weights that follow the full set
    // closest. The printed line accounts for the same four as 4 + 0, none falling back to the four
    // largest.
    EXPECT_EQ(Json(out + "/six_bones_five_weights.json")["fourWeights"].toObject(),
              (QJsonObject{{"verticesOverFour", 4}, {"chosen", 4}}));
    EXPECT_TRUE(run.output.contains(square + ": 4 vertices have more than four bone weights: 4 keep the four that "
                                             "follow all of them closest, 0 the four largest."))
        << Describe(run);
    // The field is left out where no vertex exceeds the limit, instead of being written with
    // zeros.
    EXPECT_FALSE(Json(out + "/sample-avatar.json").contains("fourWeights"));
}

TEST_F(AvatarProgram, SceneSetsUpEveryAvatarAndWritesEachAppearanceOnce)
{
    // The same model under a second name has to be converted by itself, while both share one
    // texture file in the output.
    QFile::copy(sampleModel, models + "/other.dae");
    // Each arg call fills the lowest marker still left: the first sets the entity's id, the second
    // its reference.
    const QString avatar = "<entity id=\"%1\"><component type=\"EC_VaroRarari\" sync=\"1\">"
                           "<attribute value=\"%2\" name=\"Appearance ref\"/></component></entity>";
    Write(models + "/scene.xml", ("<scene>" + avatar.arg(1).arg("local://sample-avatar.dae") +
                                  avatar.arg(2).arg("local://sample-avatar.dae") +
                                  avatar.arg(3).arg("local://other.dae") + "</scene>").toUtf8());
    const QStringList before = FolderSnapshot(models);
    const ProgramRun run = ProgramRun::Avatar({"--scene", models + "/scene.xml", "--out", out}, work.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(FolderSnapshot(models), before);
    // Nine files for three avatars: five for the sample, which entities 1 and 2 share, and four
    // for the other model, whose texture is already there.
    EXPECT_EQ(OutputFiles(), QStringList({"other.json", "other.material", "other.mesh", "other.skeleton",
                                          "sample-avatar-skin.png", "sample-avatar.json", "sample-avatar.material",
                                          "sample-avatar.mesh", "sample-avatar.skeleton"}))
        << Describe(run);
    EXPECT_TRUE(run.output.contains("velquor-avatar: set up again from the earlier conversion of local://sample-avatar.dae"))
        << Describe(run);
    // The summary counts avatars, not conversions, so the one that was set up again from the
    // earlier conversion counts too.
    EXPECT_TRUE(run.output.contains("summary: 3 of 3 avatar(s) written"));
    EXPECT_TRUE(QFile::exists(out + "/sample-avatar-skin.png"));
    // The reuse found the first conversion's metadata: no warning about missing materials.
    EXPECT_FALSE(run.output.contains("could not find materials")) << Describe(run);
}

TEST_F(AvatarProgram, BadInputGetsAClearMessageAndLeavesNoFiles)
{
    // The size is given because the data starts with a zero byte, where a length taken from the
    // string would end.
    Write(models + "/garbage.dae", QByteArray("\x00\x01 this is not a model \xff", 25));
    Write(models + "/avatar.mesh", "not collada either");
    // An ordinary file with two uses below: no folder can be made under it, and it exists but is
    // not a library that can be loaded.
    Write(work.filePath("a-file"), "x");
    // Its texture is called as its STEM.json: written beside it, that would replace the texture.
    Write(models + "/clash.dae", Text(sampleModel).replace("<init_from>sample-avatar-skin.png", "<init_from>clash.json").toUtf8());
    QFile::copy(sampleTexture, models + "/clash.json");

    struct Case
    {
        QStringList arguments;
        // 1 when the work itself fails (a model, the output folder or the plug-in), 2 when the
        // command line is wrong.
        int exitCode;
        // Only a part of the output, so the text around it may change.
        QString message;
    };
    const Case cases[] = {
        {{models + "/missing.dae"}, 1, "cannot read " + models + "/missing.dae: no such file"},
        {{models + "/avatar.mesh"}, 1, "cannot convert " + models + "/avatar.mesh: velquor-avatar reads COLLADA (.dae), glTF 2.0 (.gltf, .glb) and VRM (.vrm) files only"},
        {{models + "/garbage.dae"}, 1, "Error: VaroRarari: Internal Assimp importer error."},
        {{"--out", work.filePath("a-file/sub"), models + "/sample-avatar.dae"}, 1, "cannot make the output folder"},
        {{"--out", models, models + "/clash.dae"}, 1,
         "clash.json would replace " + models + "/clash.json, which the avatar is made from; choose another output folder with --out"},
        {{"--plugin", work.filePath("none.so"), models + "/sample-avatar.dae"}, 1, "the plug-in library was not found"},
        {{"--plugin", work.filePath("a-file"), models + "/sample-avatar.dae"}, 1, "cannot use the plug-in library"},
        {{"--shiny", models + "/sample-avatar.dae"}, 2, "unknown option \"--shiny\""},
        {{}, 2, "no MODEL given"},
    };
    // Taken after the setup has written its files. It also covers the case whose output folder is
    // models itself, which OutputFiles does not look at.
    const QStringList modelsBefore = FolderSnapshot(models);
    for (const Case& c : cases)
    {
        QStringList arguments = c.arguments;
        // A case with its own --out keeps it; the others get the fixture's folder, so that a stray
        // file would be seen there.
        if (!arguments.contains("--out"))
            arguments = QStringList({"--out", out}) + arguments;
        const ProgramRun run = ProgramRun::Avatar(arguments, work.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
        EXPECT_TRUE(run.output.contains(c.message)) << c.message.toStdString() << "\n" << Describe(run);
        EXPECT_TRUE(OutputFiles().isEmpty()) << OutputFiles().join(" ").toStdString();
    }
    EXPECT_EQ(FolderSnapshot(models), modelsBefore);
}

TEST_F(AvatarProgram, MessagesSayWhatIsWrongInOneLine)
{
    // A folder with a model's ending passes the check of the name, so it has to be told from a
    // file by what it is.
    QDir().mkpath(models + "/folder.dae");
    Write(models + "/empty.dae", QByteArray());
    Write(models + "/avatar.obj", "v 0 0 0\n");
    Write(models + "/avatar.fbx", "Kaydara FBX Binary");
    // Good COLLADA under another ending: it is refused for its name alone, and the message says
    // that renaming helps.
    QFile::copy(sampleModel, models + "/collada.xml");
    const QString notRead = ": velquor-avatar reads COLLADA (.dae), glTF 2.0 (.gltf, .glb) and VRM (.vrm) files only "
                            "(a model saved under another name converts once renamed so)";
    struct Case
    {
        QStringList arguments;
        int exitCode;
        QString line; // a line the run prints, whole
    };
    const Case cases[] = {
        {{models + "/folder.dae"}, 1,
         "Error: velquor-avatar: " + models + "/folder.dae: cannot read " + models + "/folder.dae: it is a folder, not a model file"},
        {{models + "/empty.dae"}, 1,
         "Error: velquor-avatar: " + models + "/empty.dae: cannot read " + models + "/empty.dae: the file is empty"},
        {{models + "/avatar.obj"}, 1, "Error: velquor-avatar: " + models + "/avatar.obj: cannot convert " + models + "/avatar.obj" + notRead},
        {{models + "/avatar.fbx"}, 1, "Error: velquor-avatar: " + models + "/avatar.fbx: cannot convert " + models + "/avatar.fbx" + notRead},
        {{models + "/collada.xml"}, 1, "Error: velquor-avatar: " + models + "/collada.xml: cannot convert " + models + "/collada.xml" + notRead},
        // A usage error: its reason, and where the options are told.
        {{"--shiny", sampleModel}, 2, "Error: velquor-avatar: unknown option \"--shiny\"; see velquor-avatar --help"},
        {{"--jobs", "many", sampleModel}, 2,
         "Error: velquor-avatar: --jobs needs a positive whole number, not \"many\"; see velquor-avatar --help"},
        {{}, 2, "Error: velquor-avatar: no MODEL given (or --scene FILE.xml); see velquor-avatar --help"},
        {{"--max-memory", "64M", sampleModel}, 2,
         "Error: velquor-avatar: --max-memory 64 MiB is too small for the program to start; the smallest limit it "
         "takes is 128 MiB; see velquor-avatar --help"},
        {{"--lod", "--lod-ratios", "0.25,0.5", sampleModel}, 2,
         "Error: velquor-avatar: --lod-ratios 0.25,0.5: level-of-detail ratios must decrease strictly: 0.5 follows "
         "0.25; see velquor-avatar --help"},
    };
    for (const Case& c : cases)
    {
        // No case here brings its own --out, so it can always be put in front.
        const ProgramRun run = ProgramRun::Avatar(QStringList({"--out", out}) + c.arguments, work.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
        // Splitting at the newlines makes contains compare whole lines: a line with anything
        // before or after the expected text does not match.
        EXPECT_TRUE(run.output.split('\n').contains(c.line)) << c.line.toStdString() << "\n" << Describe(run);
        // Said by the program itself, before any worker: no line of one.
        EXPECT_FALSE(run.output.contains("VaroRarari") || run.output.contains("VelquorVadaRuravIzizod")) << Describe(run);
        EXPECT_FALSE(run.output.contains("Usage:")) << Describe(run);
        EXPECT_TRUE(OutputFiles().isEmpty()) << OutputFiles().join(" ").toStdString();
    }

    // An empty file that only the worker meets, in a scene.
    Write(models + "/scene.xml", "<scene><entity id=\"1\"><component type=\"EC_VaroRarari\"><attribute "
                                 "name=\"Appearance ref\" value=\"local://empty.dae\"/></component></entity></scene>");
    const ProgramRun scene = ProgramRun::Avatar({"--out", out, "--scene", models + "/scene.xml"}, work.path());
    // One failed avatar is enough for exit code 1 in a scene. The summary then names it by its
    // reference, as the scene does, not by a path.
    EXPECT_EQ(scene.exitCode, 1) << Describe(scene);
    EXPECT_TRUE(scene.output.split('\n').contains("local://empty.dae: failed: the file is empty")) << Describe(scene);

    // A model Assimp refuses: the summary gives Assimp's reason, without the tags of the
    // importer's and the component's own lines.
    Write(models + "/garbage.dae", "<?xml version=\"1.0\"?><COLLADA><library_geometries><geometry>");
    const ProgramRun garbage = ProgramRun::Avatar({"--out", out, models + "/garbage.dae"}, work.path());
    EXPECT_EQ(garbage.exitCode, 1) << Describe(garbage);
    EXPECT_TRUE(garbage.output.split('\n').contains(
        models + "/garbage.dae: failed: Assimp cannot read it: Unable to read file, malformed XML"))
        << Describe(garbage);

    // A texture outside the texture root is named once a line, by its normalised path.
    Write(models + "/climbing.dae",
          Text(sampleModel).replace("<init_from>sample-avatar-skin.png", "<init_from>../models/sample-avatar-skin.png").toUtf8());
    // The root is an empty folder beside models. The texture's path leads out of models and back
    // in, to an image that exists, so it is refused for where it lies and not for being missing.
    QDir().mkpath(work.filePath("root"));
    const ProgramRun climbing =
        ProgramRun::Avatar({"--out", out, "--texture-root", work.filePath("root"), models + "/climbing.dae"}, work.path());
    EXPECT_EQ(climbing.exitCode, 1) << Describe(climbing);
    // The canonical path is needed on both sides of the message: if the temporary folder is
    // reached through a symbolic link, the plain path would differ from the resolved one.
    const QString texture = QFileInfo(models).canonicalFilePath() + "/sample-avatar-skin.png";
    EXPECT_TRUE(climbing.output.split('\n').contains("Error: [VelquorVadaRuravIzizod]: Texture file " + texture +
                                                      " lies outside the texture root " +
                                                      QFileInfo(work.filePath("root")).canonicalFilePath() +
                                                      " (the option --texture-root sets another)"))
        << Describe(climbing);
    // Holds for the whole output: no line may show the path as the model spelled it.
    EXPECT_FALSE(climbing.output.contains("/../")) << Describe(climbing);
}

TEST_F(AvatarProgram, WritesIntoTheCurrentFolderBesideTheModelByDefault)
{
    const QStringList files = {"sample-avatar-skin.png", "sample-avatar.dae", "sample-avatar.json", "sample-avatar.material",
                               "sample-avatar.mesh", "sample-avatar.skeleton"};
    const ProgramRun run = ProgramRun::Avatar({"sample-avatar.dae"}, models);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    // Lists folders and hidden entries too, so a temporary file or cache left beside the model
    // fails the check.
    EXPECT_EQ(QDir(models).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), files);
    EXPECT_EQ(Bytes(models + "/sample-avatar.dae"), Bytes(sampleModel));
    // The skin's output name is that of its source in this folder, so this guards against a copy
    // that empties or alters the image it reads from.
    EXPECT_EQ(Bytes(models + "/sample-avatar-skin.png"), Bytes(sampleTexture));
    // Again over its own output: the same files.
    const QStringList before = FolderSnapshot(models);
    // In the second run all output files exist already. It must replace them and not number new
    // ones or take its own output for a clash.
    ASSERT_EQ(ProgramRun::Avatar({"sample-avatar.dae"}, models).exitCode, 0);
    EXPECT_EQ(FolderSnapshot(models), before);

    // A texture named as one of the avatar's own files takes another name.
    Write(models + "/clash.dae", Text(sampleModel).replace("<init_from>sample-avatar-skin.png", "<init_from>clash.json").toUtf8());
    QFile::copy(sampleTexture, models + "/clash.json");
    // The same model is refused when it is written into its own folder. Here the output goes
    // elsewhere, so the only clash is with the avatar's report, and the texture can give way.
    const ProgramRun clash = ProgramRun::Avatar({"--out", out, models + "/clash.dae"}, work.path());
    ASSERT_EQ(clash.exitCode, 0) << Describe(clash);
    EXPECT_EQ(Bytes(out + "/clash-2.json"), Bytes(sampleTexture));
    // The new name has to reach all who refer to the image: the material, or Ogre would look for a
    // texture in the JSON report, and the report itself. The newline makes sure that the name ends
    // there.
    EXPECT_TRUE(Text(out + "/clash.material").contains("texture clash-2.json\n"));
    EXPECT_EQ(Json(out + "/clash.json")["materials"].toArray()[0].toObject()["textures"].toArray(), QJsonArray({"clash-2.json"}));
}

TEST_F(AvatarProgram, CraftedModelsAreRefusedWithAClearMessageAndLeaveNoFiles)
{
    // Each case edits the skinned fixture or the sample and is written to upload/models/, so
    // the default texture root is upload/.
    const QString upload = work.filePath("upload/models");
    QDir().mkpath(upload);
    const QString fixture = Text(VELQUOR_FIXTURES_DIR "/halvane_extension.dae");
    const QString sample = Text(sampleModel);
    // As many closing tags as opening ones, so the text is well formed and only its depth of 7000
    // goes beyond the 256 levels allowed.
    const QByteArray nested = QByteArray("<node>").repeated(7000) + QByteArray("</node>").repeated(7000);
    QDir().mkpath(work.filePath("elsewhere"));
    // The image exists, so the case that names it is refused for its place and not because the
    // file is missing.
    QFile::copy(sampleTexture, work.filePath("elsewhere/secret.png"));
    // Values lie just past a limit. 4294967295 does not fit a signed 32-bit integer, and the
    // message shows 2147483647. 1e39 exceeds a float's largest value, about 3.4e38. 3e38 still
    // fits, but two of them in one matrix column give a length of about 4.2e38, so the numbers
    // pass and the scale computed from them does not.
    const struct
    {
        const char* name;
        // A reference, to avoid a copy for each case; fixture and sample are declared above and
        // outlive the table.
        const QString& source;
        // Has to occur in the source text; its first occurrence is the one replaced by the next
        // field.
        QString from;
        QString to;
        // Many messages quote a line of the edited fixture, so a line added to or taken from that
        // file changes what is expected here.
        QString message;
    } cases[] = {
        {"a weight count of 2^32 - 1", fixture, "<vertex_weights count=\"6\">", "<vertex_weights count=\"4294967295\">",
         "Element \"vertex_weights\" at line 99 declares 2147483647 values, but its \"vcount\" holds at most 6."},
        {"nodes nested 7000 deep", fixture, "<asset>", "<asset>" + QString::fromLatin1(nested),
         "Elements nest deeper than 256 levels at line 11."},
        {"a NaN position", fixture, "-0.5 2 0", "-0.5 NaN 0",
         "Array \"Strip-positions-array\" at line 40 holds the value \"NaN\", which is not a finite 32-bit float."},
        {"a position beyond a float's range", fixture, "-0.5 2 0", "-0.5 1e39 0",
         "Array \"Strip-positions-array\" at line 40 holds the value \"1e39\", which is not a finite 32-bit float."},
        {"a stride of 0", fixture, "count=\"6\" stride=\"3\"", "count=\"6\" stride=\"0\"",
         "The accessor of source \"Strip-positions\" at line 42 has a stride of 0."},
        {"an infinite weight", fixture, "count=\"2\">1 0.5<", "count=\"2\">1 inf<",
         "Array \"Strip-weights-array\" at line 88 holds the value \"inf\", which is not a finite 32-bit float."},
        {"an infinite key time", fixture, "count=\"5\">0 1 2 3 4<", "count=\"5\">0 1 2 3 inf<",
         "Array \"Bone0-anim-input-array\" at line 111 holds the value \"inf\", which is not a finite 32-bit float."},
        {"a NaN node transformation", fixture, "<node id=\"Bone0\"",
         "<node id=\"Spoilt\"><matrix>nan 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></node><node id=\"Bone0\"",
         "Node \"Spoilt\" has a transformation that is not finite."},
        {"a huge animation matrix", fixture, "1 0 0 0  0 1 0 0.5  0 0 1 0  0 0 0 1",
         "3e38 0 0 0  3e38 1 0 0.5  0 0 1 0  0 0 0 1",
         "Key 1 of node \"Bone0\" in animation \"animation\" has a scale that is not finite."},
        {"a huge bind pose", fixture, "1 0 0 0  0 1 0 -1  0 0 1 0  0 0 0 1", "3e38 0 0 0  3e38 1 0 -1  0 0 1 0  0 0 0 1",
         "has a position that is not finite (vertex 2)."},
        {"a node that instances itself", fixture, "<node id=\"Bone0\"",
         "<node id=\"Loop\"><instance_node url=\"#Loop\"/></node><node id=\"Bone0\"",
         "Node \"Loop\" at line 184 contains an instance of itself."},
        {"an entity that refers to another", fixture, "<COLLADA ",
         "<!DOCTYPE COLLADA [<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;&a;\">]><COLLADA ",
         "The document type declares entity \"b\" at line 10, which refers to other entities."},
        {"a letter in an index list", fixture, "<p>0 0 1 0 3 0", "<p>0 0 x 0 3 0",
         "Index list \"p\" at line 61 holds the character \"x\", which is not part of a number."},
        {"a texture beyond the texture root", sample, "<init_from>sample-avatar-skin.png",
         "<init_from>../../elsewhere/secret.png",
         "lies outside the texture root " + QFileInfo(work.filePath("upload")).canonicalFilePath() +
             " (the option --texture-root sets another)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy, because replace edits in place and the source serves several cases.
        QString text = c.source;
        // If the fixture changes and the text to replace is gone, the case stops here instead of
        // testing something else.
        ASSERT_TRUE(text.contains(c.from));
        // Replaces by position, so only the first occurrence changes; replacing by text would
        // change them all.
        Write(upload + "/crafted.dae", text.replace(text.indexOf(c.from), c.from.size(), c.to).toUtf8());
        // Taken anew for each case, after the crafted model is written. It covers the whole work
        // folder, so a file left beside the model or anywhere else is noticed too.
        const QStringList before = FolderSnapshot(work.path());
        const ProgramRun run = ProgramRun::Avatar({"--out", out, upload + "/crafted.dae"}, work.path());
        EXPECT_EQ(run.exitCode, 1) << Describe(run);
        EXPECT_TRUE(run.output.contains(c.message)) << c.message.toStdString() << "\n" << Describe(run);
        EXPECT_TRUE(OutputFiles().isEmpty()) << OutputFiles().join(" ").toStdString();
        EXPECT_EQ(FolderSnapshot(work.path()), before);
    }
}

TEST_F(AvatarProgram, TextureRootOptionWidensWhatAModelMayReach)
{
    const QString upload = work.filePath("upload/models");
    QDir().mkpath(upload);
    QDir().mkpath(work.filePath("elsewhere"));
    QFile::copy(sampleTexture, work.filePath("elsewhere/skin.png"));
    QString text = Text(sampleModel);
    // From upload/models the path climbs two folders and reaches elsewhere/skin.png. That is
    // outside the default root, upload, but inside the work folder, which the second run sets as
    // the root.
    text.replace("<init_from>sample-avatar-skin.png", "<init_from>../../elsewhere/skin.png");
    Write(upload + "/reaching.dae", text.toUtf8());
    // Refused, the model is not converted: nothing of it is read beyond the root or written.
    const ProgramRun refused = ProgramRun::Avatar({"--out", out, upload + "/reaching.dae"}, work.path());
    EXPECT_EQ(refused.exitCode, 1) << Describe(refused);
    EXPECT_TRUE(refused.output.contains("lies outside the texture root")) << Describe(refused);
    EXPECT_TRUE(refused.output.contains("it names textures outside the texture root")) << Describe(refused);
    // Checked before the second run, which writes into the same folder.
    EXPECT_TRUE(OutputFiles().isEmpty()) << OutputFiles().join(" ").toStdString();
    const ProgramRun run =
        ProgramRun::Avatar({"--texture-root", work.path(), "--out", out, upload + "/reaching.dae"}, work.path());
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    // Asks for some PNG and not for a certain name: what matters is that the texture arrived.
    EXPECT_FALSE(OutputFiles().filter(".png").isEmpty()) << OutputFiles().join(" ").toStdString();
}

TEST_F(AvatarProgram, QuietShowsOnlyErrorsButCountsWarnings)
{
    // A second halvane_transform only warns; --quiet hides the warning and still counts it.
    QString text = Text(sampleModel);
    // Inserted after the closing tag of the animations, beside the transform that the sample
    // already has, so the model stays valid and the duplicate is only worth a warning.
    text.replace("</halvane_animations>", "</halvane_animations>\n    <halvane_transform position=\"9,9,9\"/>");
    Write(models + "/twice.dae", text.toUtf8());
    const ProgramRun run = ProgramRun::Avatar({"--quiet", "--out", out, models + "/twice.dae"}, work.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(run.output.startsWith(models + "/twice.dae: written in ")) << Describe(run);
    // One newline together with the start checked above means that the summary line is all that is
    // printed.
    EXPECT_EQ(run.output.count('\n'), 1) << Describe(run);
    const QJsonObject messages = Json(out + "/twice.json")["messages"].toObject();
    // The report must hold both the count and the text of the warning, though the console showed
    // neither.
    EXPECT_EQ(messages["warnings"].toInt(), 1);
    EXPECT_EQ(messages["lines"].toArray().size(), 1);
}

TEST_F(AvatarProgram, CheckShowsHowFarEachAnimationStrays)
{
    struct Case
    {
        const char* name;
        QString model;
        // The clips' names in the order of the report; they are compared by index below.
        QStringList animations;
        bool strays; // a deviation above the check's tolerance, 5e-4 of the diagonal
    };
    // The two-bone strip with a scale key, which the conversion holds from key to key while
    // the source scales on between them.
    QString scaled = Text(QStringLiteral(VELQUOR_FIXTURES_DIR "/skinned_two_bones.dae"));
    // Without this text the replacement would change nothing, and the case would test an unscaled
    // strip.
    ASSERT_TRUE(scaled.contains("1 0 0 0  0 1 0 0.5"));
    // The first number of the matrix is the scale along x, so 1 becomes 2 there while the shift of
    // 0.5 along y stays.
    scaled.replace("1 0 0 0  0 1 0 0.5", "2 0 0 0  0 1 0 0.5");
    Write(models + "/scaled.dae", scaled.toUtf8());
    // Written under another name, so its output files are named after clips.
    Write(models + "/clips.dae", Text(QStringLiteral(VELQUOR_FIXTURES_DIR "/halvane_extension.dae")).toUtf8());
    // The sample is keyed at its own key times too, so it follows its source at them (on a
    // uniform grid alone "walk" had its corners cut by 2.09e-3 of the diagonal).
    const std::vector<Case> cases{
        {"the clips move as their source", models + "/clips.dae", {"Lower", "Raise"}, false},
        {"the sample moves as its source", models + "/sample-avatar.dae", {"walk", "wave"}, false},
        {"a scale between keys strays", models + "/scaled.dae", {"animation"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ProgramRun run = ProgramRun::Avatar({"--check", "--out", out, c.model}, work.path());
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        const QString stem = QFileInfo(c.model).completeBaseName();
        const QJsonObject check = Json(out + "/" + stem + ".json")["check"].toObject();
        // The binding pose stays within the tolerance in all three cases, the straying one
        // included: the scale key affects only the motion.
        EXPECT_LT(check["bindPose"].toObject()["maxDeviation"].toDouble(), 5e-4);
        EXPECT_EQ(check["verticesOverFourWeights"].toDouble(), 0.0);
        const QJsonArray checked = check["animations"].toArray();
        // Guards the loop, which uses the same index for the report's clips and for the expected
        // names.
        ASSERT_EQ(checked.size(), c.animations.size());
        for (int i = 0; i < checked.size(); ++i)
        {
            const QJsonObject animation = checked[i].toObject();
            EXPECT_EQ(animation["name"].toString(), c.animations[i]);
            const double largest = animation["maxDeviation"].toDouble();
            // Compares two truth values, so it fails in both directions: a good clip that strays,
            // and a straying clip that is no longer noticed.
            EXPECT_EQ(largest > 5e-4, c.strays) << largest;
            EXPECT_LE(animation["meanDeviation"].toDouble(), animation["p99Deviation"].toDouble());
            EXPECT_LE(animation["p99Deviation"].toDouble(), largest);
            // Follows from the zero above: where no vertex has more than four weights, keeping
            // four of them changes nothing.
            EXPECT_EQ(animation["weightLimitDeviation"].toDouble(), 0.0);
            // The files state their unit (the metre).
            EXPECT_TRUE(animation.contains("maxMillimetres") && animation.contains("p99Millimetres"));
            // Filling both markers in one call keeps a percent sign in the path from being taken
            // for a marker.
            const QString line = QString("velquor-avatar: %1: check: %2: largest deviation ").arg(c.model, c.animations[i]);
            // The same line is printed for every clip; only one beyond the tolerance gets the
            // warning in front.
            EXPECT_EQ(run.output.contains("Warning: " + line), c.strays) << Describe(run);
            EXPECT_TRUE(run.output.contains(line)) << Describe(run);
            EXPECT_TRUE(run.output.contains(", " + c.animations[i] + " ")) << Describe(run);
        }
        // The check's warnings count as the avatar's: in STEM.json, under it in the summary
        // and in the run's total alike; the summary shows the check's figures.
        const QRegularExpressionMatch total =
            QRegularExpression("messages: (\\d+) warning\\(s\\), 0 error\\(s\\)").match(run.output);
        ASSERT_TRUE(total.hasMatch()) << Describe(run);
        const int warnings = Json(out + "/" + stem + ".json")["messages"].toObject()["warnings"].toInt();
        // One model for each run, so the run's total and the avatar's own count have to be the
        // same number.
        EXPECT_EQ(total.captured(1).toInt(), warnings) << Describe(run);
        EXPECT_EQ(warnings > 0, c.strays) << Describe(run);
        EXPECT_TRUE(run.output.contains(QString("  warnings: %1, errors: 0").arg(warnings))) << Describe(run);
        EXPECT_TRUE(run.output.contains("  check: largest deviation of the diagonal: binding pose ")) << Describe(run);
    }
    // Without --check the report has no findings.
    const ProgramRun plain = ProgramRun::Avatar({"--out", out + "/plain", models + "/sample-avatar.dae"}, work.path());
    ASSERT_EQ(plain.exitCode, 0) << Describe(plain);
    EXPECT_FALSE(Json(out + "/plain/sample-avatar.json").contains("check"));
    EXPECT_FALSE(plain.output.contains("check:"));
}

// With --lod the mesh carries generated levels that Ogre's tools read, each of fewer triangles
// and used farther away, the closed tube stays closed, the deformation check of the full level
// gives the figures it gives without levels, and the report tells each level's figures. The
// sample's boxes cannot be simplified: their levels are dropped, with a note each.
TEST_F(AvatarProgram, LodWritesLevelsThatOgreReads)
{
    const QString tube = QStringLiteral(VELQUOR_FIXTURES_DIR "/skinned_tube.dae");
    const ProgramRun run = ProgramRun::Avatar({"--lod", "--check", "--out", out, tube}, work.path());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    // The reference run without levels, in a subfolder so that its files do not replace those of
    // the first run.
    const ProgramRun plain = ProgramRun::Avatar({"--check", "--out", out + "/plain", tube}, work.path());
    ASSERT_EQ(plain.exitCode, 0) << Describe(plain);
    const QJsonObject report = Json(out + "/skinned_tube.json");
    const QJsonObject plainReport = Json(out + "/plain/skinned_tube.json");
    // Compares the whole objects, so a changed figure for any pose or clip fails. Making levels
    // must leave the full mesh as it was.
    EXPECT_EQ(report["check"], plainReport["check"]);
    EXPECT_EQ(report["submeshes"], plainReport["submeshes"]);
    EXPECT_FALSE(plainReport.contains("lod") || plainReport.contains("lodCacheMiss") || plainReport.contains("lodNotes"));

    const QJsonArray levels = report["lod"].toArray();
    // The full mesh and three generated levels.
    ASSERT_EQ(levels.size(), 4) << QJsonDocument(report).toJson().toStdString();
    // Three indices make a triangle. The two levels after it are asked for a half and a quarter of
    // that number, rounded down by the integer division.
    EXPECT_EQ(levels[0].toObject()["triangles"].toInt(), report["submeshes"][0]["indices"].toInt() / 3);
    EXPECT_EQ(levels[1].toObject()["triangles"].toInt(), levels[0].toObject()["triangles"].toInt() / 2);
    EXPECT_EQ(levels[2].toObject()["triangles"].toInt(), levels[0].toObject()["triangles"].toInt() / 4);
    // The last, of 51 triangles asked, is kept short at 80, with a note.
    EXPECT_EQ(report["lodNotes"].toArray().size(), 1);
    for (int l = 0; l < levels.size(); ++l)
    {
        SCOPED_TRACE(l);
        const QJsonObject level = levels[l].toObject();
        EXPECT_EQ(level["level"].toInt(), l);
        // A boundary edge belongs to one triangle only. The tube is closed, so one such edge would
        // mean that the simplification tore a hole.
        EXPECT_EQ(level["boundaryEdges"].toInt(), 0);
        EXPECT_LE(level["cacheMissAfter"].toDouble(), level["cacheMissBefore"].toDouble());
        EXPECT_LE(level["p99Error"].toDouble(), level["maxError"].toDouble());
        EXPECT_LT(level["maxError"].toDouble(), 0.05);
        // Level 0 is the mesh that the others are measured against, so its error and distance are
        // exactly 0. It has no finer level, and going on would read index -1.
        if (l == 0)
        {
            EXPECT_EQ(level["distance"].toDouble(), 0.0);
            EXPECT_EQ(level["maxError"].toDouble(), 0.0);
            continue;
        }
        const QJsonObject finer = levels[l - 1].toObject();
        EXPECT_LT(level["triangles"].toInt(), finer["triangles"].toInt());
        EXPECT_GT(level["distance"].toDouble(), finer["distance"].toDouble());
    }
    // For a single level it is enough not to get worse; taken together, the reordering has to
    // bring a gain.
    EXPECT_LT(report["lodCacheMiss"]["after"].toDouble(), report["lodCacheMiss"]["before"].toDouble());

    const QString mesh = out + "/skinned_tube.mesh";
    ASSERT_EQ(ReadWithOgreTools(mesh), QString());
    const QString xml = Text(mesh + ".xml");
    EXPECT_TRUE(xml.contains("<levelofdetail strategy=\"distance_box\" numlevels=\"4\"")) << xml.left(400).toStdString();
    // Starts at 1, because the full level is the submesh's own face list, while numlevels above
    // counts it as well.
    for (int l = 1; l < levels.size(); ++l)
        EXPECT_TRUE(xml.contains(QString("<lodfacelist submeshindex=\"0\" numfaces=\"%1\"")
                                     .arg(levels[l].toObject()["triangles"].toInt())));

    const ProgramRun boxes = ProgramRun::Avatar({"--lod", "--out", out, models + "/sample-avatar.dae"}, work.path());
    ASSERT_EQ(boxes.exitCode, 0) << Describe(boxes);
    const QJsonObject boxReport = Json(out + "/sample-avatar.json");
    // Only the full level is left. The sample has three submeshes of 24 triangles, 72 in all. Half
    // of them, 36, were asked, but the boxes stayed at 72, so the level saves nothing and is
    // dropped; each of the three dropped levels leaves a note.
    EXPECT_EQ(boxReport["lod"].toArray().size(), 1);
    EXPECT_EQ(boxReport["lodNotes"].toArray().size(), 3);
    EXPECT_TRUE(boxes.output.contains("level of ratio 0.5 reached 72 triangles of the 36 asked, under 10 % fewer than "
                                      "the 72 of the level before it; dropped")) << Describe(boxes);
    EXPECT_EQ(ReadWithOgreTools(out + "/sample-avatar.mesh"), QString());
}

TEST_F(AvatarProgram, HelpAndVersion)
{
    const ProgramRun help = ProgramRun::Avatar({"--help"}, work.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.startsWith("Usage: velquor-avatar [options] MODEL")) << Describe(help);
    const ProgramRun version = ProgramRun::Avatar({"--version"}, work.path());
    EXPECT_EQ(version.exitCode, 0);
    // Checks only the name in front, so a new version number does not break the test.
    EXPECT_TRUE(version.output.startsWith("velquor-avatar ")) << Describe(version);
}

// The program is the batch's parent, which converts nothing: it must start without the
// libraries that its workers convert with (their loading took most of its start-up).
TEST_F(AvatarProgram, ParentLoadsNoneOfTheLibrariesItsWorkersConvertWith)
{
    // ldd lists the libraries that the loader would bring in at start, the indirect ones included,
    // but not those that a program opens later by itself.
    const ProgramRun parent = ProgramRun::Run("ldd", {VELQUOR_AVATAR_PROGRAM}, work.path());
    ASSERT_EQ(parent.exitCode, 0) << Describe(parent);
    // Shows that the list was really printed; without it, an empty output would pass all the
    // checks for absent libraries below.
    EXPECT_TRUE(parent.output.contains("libQt5Core.so")) << Describe(parent);
    for (const char* library : {"libHalvaneCore", "libVelquorComponents", "libOgreMain", "libassimp", "libQt5Gui",
                                "libQt5Widgets", "libQt5Network", "libQt5Xml", "libQt5Script", "libboost_thread"})
        EXPECT_FALSE(parent.output.contains(library)) << library << "\n" << Describe(parent);
}

// The worker and the plug-in convert without a window: they must start without the window
// system's libraries (Qt's widgets and drawing, OpenGL, X), which a worker pays for per model.
TEST_F(AvatarProgram, WorkerAndPlugInLoadNoWindowSystemLibraries)
{
    // What the binaries link, without what a sanitizer run preloads (Mesa's driver, with X).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("LD_PRELOAD");
    // ldd takes the program and the shared library alike. The changed environment is passed to the
    // child only; the test's own stays as it is.
    for (const char* binary : {VELQUOR_AVATAR_WORKER, VELQUOR_PLUGIN_LIBRARY})
    {
        SCOPED_TRACE(binary);
        const ProgramRun loaded = ProgramRun::Run("ldd", {binary}, work.path(), 240, environment);
        ASSERT_EQ(loaded.exitCode, 0) << Describe(loaded);
        // The one library that must be there, as proof that the absences checked below mean
        // something.
        EXPECT_TRUE(loaded.output.contains("libHalvaneCore.so")) << Describe(loaded);
        // Qt's network module comes with the network library, loaded only when something downloads.
        for (const char* library : {"libQt5Gui", "libQt5Widgets", "libHalvaneConsoleWidget", "libGL", "libX11", "libxcb",
                                    "libfreetype", "libharfbuzz", "libpng", "libQt5Network", "libHalvaneNetwork",
                                    "libgssapi_krb5"})
            EXPECT_FALSE(loaded.output.contains(library)) << library << "\n" << Describe(loaded);
    }
}

TEST_F(AvatarProgram, ImporterFixturesConvertOrFailCleanly)
{
    const QDir fixtures(VELQUOR_FIXTURES_DIR);
    const QStringList models = fixtures.entryList({"*.dae"}, QDir::Files, QDir::Name);
    if (models.isEmpty())
        GTEST_SKIP() << "no fixtures in " << VELQUOR_FIXTURES_DIR;
    // The fixtures are read where they lie in the source tree and compared once at the end, after
    // all the models.
    const QStringList before = FolderSnapshot(fixtures.path());
    for (const QString& model : models)
    {
        const QString folder = work.filePath("fixture-" + model);
        const ProgramRun run = ProgramRun::Avatar({"--out", folder, fixtures.filePath(model)}, work.path());
        // A crash is asked for by itself, before the exit code, and ends the test with the model's
        // name. Refusing a fixture with code 1 is a proper outcome.
        ASSERT_FALSE(run.crashed) << model.toStdString() << "\n" << Describe(run);
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << model.toStdString() << "\n" << Describe(run);
        const QStringList written = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // A refused model must leave no file, hidden ones included. A folder that was never made
        // lists as empty too, so it passes.
        if (run.exitCode == 1)
        {
            EXPECT_TRUE(written.isEmpty()) << model.toStdString();
            continue;
        }
        const QString stem = folder + "/" + QFileInfo(model).completeBaseName();
        EXPECT_EQ(ReadWithOgreTools(stem + ".mesh"), QString()) << model.toStdString();
        // Not every model has bones, so the skeleton is read only if it was written; mesh and
        // report are required.
        if (QFile::exists(stem + ".skeleton"))
        {
            EXPECT_EQ(ReadWithOgreTools(stem + ".skeleton"), QString()) << model.toStdString();
        }
        EXPECT_FALSE(Json(stem + ".json").isEmpty()) << model.toStdString();
    }
    EXPECT_EQ(FolderSnapshot(fixtures.path()), before);
}
