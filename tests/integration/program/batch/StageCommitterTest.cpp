/*
 * Checks how a worker's staged files reach the output folder. Each test fills a stage folder,
 * describes the avatar in an outcome and commits it. The commit picks a free name for each
 * texture, changes the outcome to the names it picked, and reports the renames in a map. The mesh
 * and textures come from the stage, the script and the report from the outcome; a failure must
 * leave the output folder without the avatar's files.
 */
#include "app/batch/ReportJson.h"
#include "app/batch/StageCommitter.h"
#include "tests/integration/program/ProgramRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{
// The file's bytes, or "<missing>" when there is none.
QByteArray BytesOrMissing(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(StageCommitter, RenamedTexturesAreRenamedOnceInTheScriptAndTheReport)
{
    // The folder holds skin.png and skin-2.png already; the avatar brings skin.png with the
    // bytes of the folder's skin-2.png, and a skin-2.png of bytes new to the folder.
    QTemporaryDir out;
    // The stage lies within the output folder, so both are on one file system.
    const QString stage = out.filePath(".stage");
    QDir().mkpath(stage);
    Write(out.filePath("skin.png"), "X");
    Write(out.filePath("skin-2.png"), "Y");
    // One letter stands for each file's content: the two Y files are equal, so this texture can
    // share the folder's skin-2.png instead of being added under a new name.
    Write(stage + "/skin.png", "Y");
    Write(stage + "/skin-2.png", "Z");
    Write(stage + "/a.mesh", "mesh");

    AvatarOutcome outcome;
    outcome.stem = "a";
    outcome.written = true;
    // These are the names before the commit, which replaces them in place. a.material and a.json
    // are listed though never staged, since their content comes from the outcome.
    outcome.files = QStringList{"a.mesh", "a.material", "skin.png", "skin-2.png", "a.json"};
    // Each texture is named twice, in this report and in the script below; a rename has to reach
    // both.
    outcome.report = QJsonObject{{"materials", QJsonArray{QJsonObject{{"name", "a.0.material"}, {"textures", QJsonArray{"skin.png"}}},
                                                          QJsonObject{{"name", "a.1.material"}, {"textures", QJsonArray{"skin-2.png"}}}}}};
    outcome.materials = "material a.0.material\n{\n\ttexture skin.png\n}\nmaterial a.1.material\n{\n\ttexture skin-2.png\n}\n";
    StageCommitter committer(out.path());
    QMap<QString, QString> textureNames;
    ASSERT_TRUE(committer.Commit(stage, outcome, textureNames)) << committer.Error().toStdString();

    EXPECT_EQ(BytesOrMissing(out.filePath("skin.png")), "X");
    EXPECT_EQ(BytesOrMissing(out.filePath("skin-2.png")), "Y");
    // skin-2.png is taken by other bytes, so the suffix goes after the whole stem: skin-2 becomes
    // skin-2-2.
    EXPECT_EQ(BytesOrMissing(out.filePath("skin-2-2.png")), "Z");
    // Replacing one name after the other over the whole script would turn the first material's
    // skin.png into skin-2.png and then into skin-2-2.png, the wrong texture.
    EXPECT_EQ(BytesOrMissing(out.filePath("a.material")),
              "material a.0.material\n{\n\ttexture skin-2.png\n}\nmaterial a.1.material\n{\n\ttexture skin-2-2.png\n}\n");
    // A renamed file keeps its place in the list.
    EXPECT_EQ(outcome.files, QStringList({"a.mesh", "a.material", "skin-2.png", "skin-2-2.png", "a.json"}));
    const QJsonArray materials = outcome.report["materials"].toArray();
    EXPECT_EQ(materials[0].toObject()["textures"].toArray(), QJsonArray({"skin-2.png"}));
    EXPECT_EQ(materials[1].toObject()["textures"].toArray(), QJsonArray({"skin-2-2.png"}));
    EXPECT_TRUE(BytesOrMissing(out.filePath("a.json")).contains("skin-2-2.png"));
    // skin.png becomes skin-2.png, whose own file becomes skin-2-2.png: each renamed once.
    EXPECT_EQ(textureNames, (QMap<QString, QString>{{"skin.png", "skin-2.png"}, {"skin-2.png", "skin-2-2.png"}}));
}

TEST(StageCommitter, TheScriptAndTheReportComeFromTheOutcomeAndTheWorkersFilesMoveAsTheyAre)
{
    // Whatever else the stage holds under those names (the worker's script for its preview) is
    // neither moved nor rewritten.
    QTemporaryDir out;
    const QString stage = out.filePath(".stage");
    QDir().mkpath(stage);
    Write(stage + "/a.mesh", "mesh");
    // This content differs from the outcome's script, so it shows which of the two reaches the
    // output folder.
    Write(stage + "/a.material", "the preview's");
    Write(stage + "/a.json", "stale");
    AvatarOutcome outcome;
    outcome.stem = "a";
    outcome.written = true;
    outcome.files = QStringList{"a.mesh", "a.material", "a.json"};
    outcome.report = QJsonObject{{"source", "a.dae"}, {"materials", QJsonArray{}}};
    outcome.materials = "material a.0.material\n{\n}\n";
    StageCommitter committer(out.path());
    QMap<QString, QString> textureNames;
    ASSERT_TRUE(committer.Commit(stage, outcome, textureNames)) << committer.Error().toStdString();

    EXPECT_EQ(BytesOrMissing(out.filePath("a.mesh")), "mesh");
    EXPECT_EQ(BytesOrMissing(out.filePath("a.material")), outcome.materials.toUtf8());
    EXPECT_EQ(BytesOrMissing(out.filePath("a.json")), ReportJsonText(outcome.report));
    // The stage's own script and report stay behind unchanged.
    EXPECT_EQ(BytesOrMissing(stage + "/a.material"), "the preview's");
    EXPECT_EQ(BytesOrMissing(stage + "/a.json"), "stale");
    EXPECT_EQ(outcome.files, QStringList({"a.mesh", "a.material", "a.json"}));
}

TEST(StageCommitter, AMissingStagedTextureFailsBeforeAnythingMoves)
{
    QTemporaryDir out;
    const QString stage = out.filePath(".stage");
    QDir().mkpath(stage);
    Write(stage + "/a.mesh", "mesh");
    AvatarOutcome outcome;
    outcome.stem = "a";
    outcome.written = true;
    outcome.files = QStringList{"a.mesh"};
    // Only the report names gone.png; the list of files does not. The commit therefore finds the
    // textures it needs through the report's materials.
    outcome.report = QJsonObject{{"materials", QJsonArray{QJsonObject{{"textures", QJsonArray{"gone.png"}}}}}};
    StageCommitter committer(out.path());
    QMap<QString, QString> textureNames;
    EXPECT_FALSE(committer.Commit(stage, outcome, textureNames));
    EXPECT_TRUE(committer.Error().startsWith("cannot read the staged file gone.png")) << committer.Error().toStdString();
    // The mesh was staged and could have been moved, so its absence shows that the textures are
    // read first.
    EXPECT_FALSE(QFile::exists(out.filePath("a.mesh")));
}
