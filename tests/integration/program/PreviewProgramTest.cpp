/*
 * Runs velquor-avatar with --preview and checks the contact sheet drawn beside the converted
 * files: its size, its name, that its cells are not blank and what the reports say of it. The
 * PreviewProgram fixture lays out a sample model in a temporary folder, and the environment handed
 * to ProgramRun::Avatar decides which display the program finds. Where no display can be had, the
 * run must still succeed and write the avatar, with one warning. The last two tests cover sheets
 * whose usual name already belongs to a texture.
 */
#include "preview/AvatarPreviewScene.h"
#include "preview/ContactSheet.h"
#include "tests/integration/program/ProgramRunner.h"
#include "tests/support/PictureMeasure.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
const QString samplesFolder = QStringLiteral(VELQUOR_SOURCE_DIR "/samples");
// Compared as a whole list with a folder sorted by name, so the order here matters: '-' sorts
// before '.', which puts the skin first.
const QStringList sampleFiles = {"sample-avatar-skin.png", "sample-avatar.json", "sample-avatar.material",
                                 "sample-avatar.mesh", "sample-avatar.skeleton"};
// Looked for in the output, and also expected at the start of the first message in the avatar's
// report.
const QString noDisplayMessage =
    "Warning: velquor-avatar: no preview of sample-avatar: no display for the preview: DISPLAY is unset and Xvfb is not "
    "installed; install xvfb (apt-get install xvfb, or scripts/install-deps) or run with a display";

// The environment of a machine without a display; PATH as given.
QProcessEnvironment WithoutDisplay(const QString& path = qEnvironmentVariable("PATH"))
{
    // The rest of the environment is kept, so that just the display and, if asked, the search path
    // differ from a normal run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    // A path without Xvfb makes the program unable to find one, even on a machine that has it.
    environment.insert("PATH", path);
    return environment;
}

class PreviewProgram : public ::testing::Test
{
protected:
    // The texture is copied too, because the model refers to it by a bare file name. out is just a
    // path here; the program makes the folder.
    PreviewProgram() : models(work.filePath("models")), out(work.filePath("out"))
    {
        QDir().mkpath(models);
        QFile::copy(samplesFolder + "/sample-avatar.dae", models + "/sample-avatar.dae");
        QFile::copy(samplesFolder + "/sample-avatar-skin.png", models + "/sample-avatar-skin.png");
    }

    // Hidden files are listed as well, so a temporary dot file left behind would break the exact
    // comparisons.
    QStringList OutputFiles() const { return QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Checks that path is a sheet of rows rows of cellSize cells, each showing the avatar.
    static void ExpectSheet(const QString& path, int cellSize, int rows)
    {
        // A file that is missing or unreadable gives an image of size 0 x 0, which the size check
        // below reports. That check leaves this helper alone, and the calling test goes on.
        const QImage sheet(path);
        ASSERT_EQ(sheet.size(), QSize(ContactSheet::columns * cellSize, rows * cellSize)) << path.toStdString();
        const int band = ContactSheet::LabelHeight(cellSize);
        // The first row has two cells to look at; the rows below fill all the columns.
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < (row == 0 ? 2 : ContactSheet::columns); ++column)
            {
                // Leaves out the label's band at the top of the cell, so that its text cannot pass
                // for the avatar.
                const QRect body(column * cellSize, row * cellSize + band, cellSize, cellSize - band);
                EXPECT_GT(PictureMeasure::CoveredShare(sheet, body, AvatarPreviewScene::Background()), 0.03)
                    << path.toStdString() << " cell " << row << "," << column;
            }
    }

    // Must stay ahead of models and out, whose paths are made from it.
    QTemporaryDir work;
    QString models;
    QString out;
};
} // namespace

TEST_F(PreviewProgram, WritesTheSheetBesideTheFilesOnAnXvfbOfItsOwn)
{
    struct Case
    {
        QStringList options;
        int cellSize;
    };
    // Without --preview-size a cell is 256 pixels, so three rows make a sheet 768 high; at 64 it
    // is 192. Both runs write to the same folder, and the second sheet has to replace the first.
    const Case cases[] = {{{"--preview"}, 256}, {{"--preview", "--preview-size", "64"}, 64}};
    for (const Case& c : cases)
    {
        // DISPLAY is gone but PATH is the real one, so the program has to start Xvfb itself, and
        // the machine running this test needs it installed.
        const ProgramRun run = ProgramRun::Avatar(c.options + QStringList{"--out", out, models + "/sample-avatar.dae"},
                                                  work.path(), WithoutDisplay());
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        // The sheet is appended last but belongs between the mesh and the skeleton, hence the
        // sort.
        QStringList expected = QStringList(sampleFiles) << "sample-avatar.png";
        expected.sort();
        EXPECT_EQ(OutputFiles(), expected) << Describe(run);
        EXPECT_TRUE(run.output.contains("velquor-preview: wrote " + out + "/sample-avatar.png")) << Describe(run);
        EXPECT_TRUE(run.output.contains("messages: 0 warning(s), 0 error(s)")) << Describe(run);
        ExpectSheet(out + "/sample-avatar.png", c.cellSize, 3);
    }
}

TEST_F(PreviewProgram, WithoutAUsableDisplayTheAvatarIsStillWritten)
{
    QProcessEnvironment unreachable = QProcessEnvironment::systemEnvironment();
    unreachable.insert("DISPLAY", ":4242");
    struct Case
    {
        const char* name;
        QProcessEnvironment environment;
        QString message;
    };
    // The first case is stopped by velquor-avatar, which finds neither a display nor Xvfb. In the
    // second DISPLAY is set, so velquor-preview must complain about it and not quietly start a
    // display of its own.
    const Case cases[] = {
        {"no display, no Xvfb", WithoutDisplay("/nonexistent"), noDisplayMessage},
        {"a display nobody serves", unreachable,
         "Warning: velquor-preview: DISPLAY is set to \":4242\", which cannot be opened; unset DISPLAY to have the "
         "preview start a display of its own, or set it to a display that runs\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ProgramRun run =
            ProgramRun::Avatar({"--preview", "--out", out, models + "/sample-avatar.dae"}, work.path(), c.environment);
        EXPECT_EQ(run.exitCode, 0) << Describe(run);
        EXPECT_TRUE(run.output.contains(c.message)) << Describe(run);
        // The usual files and no picture of the avatar: a sheet, even an empty one, would make the
        // list differ.
        EXPECT_EQ(OutputFiles(), sampleFiles) << Describe(run);
        // The preview's warning is the avatar's: one count in STEM.json, its summary and the total.
        const QJsonObject messages =
            QJsonDocument::fromJson(Bytes(out + "/sample-avatar.json")).object()["messages"].toObject();
        EXPECT_EQ(messages["warnings"].toInt(), 1) << Describe(run);
        // The output's line may end in a newline that the report's entry lacks, hence trimmed.
        EXPECT_TRUE(messages["lines"].toArray()[0].toString().startsWith(c.message.trimmed())) << Describe(run);
        EXPECT_TRUE(run.output.contains("  warnings: 1, errors: 0\n")) << Describe(run);
        EXPECT_TRUE(run.output.contains("messages: 1 warning(s), 0 error(s)")) << Describe(run);
    }
}

TEST_F(PreviewProgram, EachAppearanceOfASceneGetsItsSheetAndNoTextureIsOverwritten)
{
    // This avatar's texture is called as its sheet would be: the sheet takes another name.
    QFile::copy(models + "/sample-avatar.dae", models + "/sample-avatar-skin.dae");
    const QString avatar = "<entity id=\"%1\"><component type=\"EC_VaroRarari\" sync=\"1\">"
                           "<attribute value=\"%2\" name=\"Appearance ref\"/></component></entity>";
    QFile scene(models + "/scene.xml");
    ASSERT_TRUE(scene.open(QIODevice::WriteOnly));
    scene.write(("<scene>" + avatar.arg(1).arg("local://sample-avatar.dae") + avatar.arg(2).arg("local://sample-avatar.dae") +
                 avatar.arg(3).arg("local://sample-avatar-skin.dae") + "</scene>").toUtf8());
    // Closing writes out what is still buffered; the program would otherwise read a short or empty
    // scene.
    scene.close();

    const ProgramRun run = ProgramRun::Avatar({"--preview", "--scene", models + "/scene.xml", "--out", out}, work.path(),
                                              WithoutDisplay());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(OutputFiles().contains("sample-avatar.png")) << OutputFiles().join(" ").toStdString();
    // A sheet is normally called STEM.png, which for this avatar is the name of its own texture.
    EXPECT_TRUE(OutputFiles().contains("sample-avatar-skin.preview.png")) << OutputFiles().join(" ").toStdString();
    EXPECT_EQ(Bytes(out + "/sample-avatar-skin.png"), Bytes(models + "/sample-avatar-skin.png"));
    // Three avatars but two different models, so two sheets: the one used twice is drawn once.
    EXPECT_EQ(run.output.count("velquor-preview: wrote "), 2) << Describe(run);
    ExpectSheet(out + "/sample-avatar-skin.preview.png", 256, 3);
}

TEST_F(PreviewProgram, TheSheetNeverReplacesAFileItsAvatarDidNotWrite)
{
    // An earlier run wrote sample-avatar-skin.png as sample-avatar's texture; an avatar called
    // sample-avatar-skin (with another texture) would draw its sheet under that name.
    ASSERT_EQ(ProgramRun::Avatar({"--out", out, models + "/sample-avatar.dae"}, work.path()).exitCode, 0);
    // Points the model at another texture name, so that this avatar does not itself write
    // sample-avatar-skin.png.
    const QString other = WriteSampleModel(work.filePath("other"), "sample-avatar-skin", [](QByteArray& text) {
        text.replace("<init_from>sample-avatar-skin.png", "<init_from>other-skin.png");
    });
    // The picture has to follow the new name in the model, or the reference would lead nowhere.
    QFile::rename(work.filePath("other/sample-avatar-skin.png"), work.filePath("other/other-skin.png"));
    const QString report = work.filePath("run.json");
    // The sizes differ so that a sheet left from the first run is noticed: three rows are 192
    // pixels high at 64, but 96 at 32.
    for (const char* size : {"64", "32"})
    {
        // The second run replaces the avatar's own earlier sheet.
        const ProgramRun run = ProgramRun::Avatar({"--preview", "--preview-size", size, "--report", report, "--out", out, other},
                                                  work.path(), WithoutDisplay());
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        EXPECT_EQ(Bytes(out + "/sample-avatar-skin.png"), Bytes(models + "/sample-avatar-skin.png"));
        ExpectSheet(out + "/sample-avatar-skin-2.png", QString(size).toInt(), 3);
        // The second run has to recognise -2 as this avatar's own sheet and reuse the name; taking
        // it for a stranger's file would lead to -3.
        EXPECT_FALSE(QFile::exists(out + "/sample-avatar-skin-3.png")) << size;
        // The run was given one model, so its entry is the first. The sheet's name must agree in
        // three places: this entry's files, the report inside it and the avatar's own JSON file.
        const QJsonObject model = QJsonDocument::fromJson(Bytes(report)).object()["models"].toArray()[0].toObject();
        EXPECT_TRUE(model["files"].toArray().contains("sample-avatar-skin-2.png")) << size;
        EXPECT_EQ(model["report"].toObject()["preview"].toString(), "sample-avatar-skin-2.png") << size;
        EXPECT_EQ(QJsonDocument::fromJson(Bytes(out + "/sample-avatar-skin.json")).object()["preview"].toString(),
                  "sample-avatar-skin-2.png") << size;
    }
}
