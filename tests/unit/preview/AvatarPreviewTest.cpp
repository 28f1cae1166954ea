#include "preview/AvatarPreview.h"
#include "preview/AvatarPreviewScene.h"
#include "preview/ContactSheet.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PictureMeasure.h"
#include "tests/support/SampleAvatarVariants.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/preview/PreviewTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace
{
const int cellSize = 128;
const QString sampleModel = QStringLiteral(VELQUOR_SOURCE_DIR "/samples/sample-avatar.dae");

// A model's files written into a folder of the test's own, ready to be previewed.
class AvatarPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Called before each test, but once the renderer runs the call returns an empty string at
        // once. A fatal failure in SetUp keeps the test body from running, so no body reaches the
        // renderer without it.
        const QString why = EnsureRenderingStarted();
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    }

    // Converts model into the folder; its stem.
    QString Convert(const QString& model)
    {
        // An ASSERT needs a function that returns void, so a failed conversion is only recorded
        // here and the test goes on with the stem.
        const QString why = ConvertWithProgram(model, folder.path());
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        return QFileInfo(model).completeBaseName();
    }

    // Declared before the framework and so destroyed after it; the files outlive whatever the
    // framework still holds.
    QTemporaryDir folder;
    TestFramework framework;
};

// The sample without its skins, written into folder with its texture.
QString RigidSample(const QString& folder)
{
    const QString path = folder + "/rigid.dae";
    QFile rigid(path);
    rigid.open(QIODevice::WriteOnly);
    // The file is closed, and with it flushed, when the function returns, so the text is complete
    // before the converter opens the path.
    rigid.write(RigidSampleAvatarText().toUtf8());
    QFile::copy(QStringLiteral(VELQUOR_SOURCE_DIR "/samples/sample-avatar-skin.png"), folder + "/sample-avatar-skin.png");
    return path;
}

// The average colour of an image file.
QRgb AverageColour(const QString& path)
{
    const QImage image(path);
    // The channels are summed as doubles and cut, not rounded, at the end: reds of 10 and 13
    // average 11.5 and give 11. Alpha is left out.
    double r = 0.0, g = 0.0, b = 0.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            r += qRed(image.pixel(x, y));
            g += qGreen(image.pixel(x, y));
            b += qBlue(image.pixel(x, y));
        }
    const double n = image.width() * image.height();
    return qRgb(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}
} // namespace

TEST_F(AvatarPreviewTest, SheetShowsTheBindPoseAndFourPosesOfEveryAnimation)
{
    struct Case
    {
        QString model;
        int animations;
        double leastCoveredShare; // of a cell's area: the avatar is there, not a speck
        // Rows count from 1 for the first animation, as row 0 is the bind pose. A row that is not
        // listed skips only the comparison of columns 1 and 2.
        QVector<int> rowsWithDistinctInnerPoses; // the sample waves at the same angle at 1/3 and 2/3
    };
    // Has to exist before the array below, because building the array already writes the rigid
    // model into it.
    QTemporaryDir models;
    const Case cases[] = {
        {sampleModel, 2, 0.05, {1}},
        {QStringLiteral(VELQUOR_SMALL_AVATAR), 2, 0.005, {1, 2}},
        {RigidSample(models.path()), 0, 0.05, {}}, // no skeleton: the bind pose only
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.model.toStdString());
        const QString stem = Convert(c.model);
        AvatarPreview preview(folder.path(), stem, cellSize);
        ASSERT_TRUE(preview.Write()) << preview.Error().toStdString();
        EXPECT_EQ(preview.OutputPath(), folder.filePath(stem + ".png"));
        const QImage sheet(preview.OutputPath());
        // One row for the bind pose and one for each animation: with four columns of 128 pixels,
        // two animations give 512 by 384 and the rigid sample gives 512 by 128.
        ASSERT_EQ(sheet.size(), QSize(ContactSheet::columns * cellSize, (1 + c.animations) * cellSize));

        const QRgb background = AvatarPreviewScene::Background();
        for (int row = 0; row <= c.animations; ++row)
            for (int column = 0; column < ContactSheet::columns; ++column)
            {
                // Only the part under the label band is measured, since the band and its text
                // would count as covered even in a cell without an avatar.
                const double share = PictureMeasure::CoveredShare(sheet, CellBody(cellSize, row, column), background);
                std::cout << stem.toStdString() << " cell " << row << "," << column << ": covered " << share << "\n";
                // An exact zero is right here: an unused cell must hold nothing but background
                // pixels.
                if (row == 0 && column >= 2)
                    EXPECT_EQ(share, 0.0) << "the first row has two views only";
                else
                {
                    EXPECT_GE(share, c.leastCoveredShare) << row << "," << column;
                    EXPECT_LE(share, 0.6) << row << "," << column << ": framed with a margin";
                }
            }
        // The poses between an animation's ends differ from its start (its end may well be its
        // start again), and from each other where the animation does not return in between.
        for (int row = 1; row <= c.animations; ++row)
            for (const auto& pair : {std::make_pair(0, 1), std::make_pair(0, 2), std::make_pair(1, 2)})
            {
                // The pairs with the start pose are compared for every animation. For the sample,
                // row 1 is compared in full and row 2 skips the pair 1,2.
                if (pair.first == 1 && !c.rowsWithDistinctInnerPoses.contains(row))
                    continue;
                const double differing = PictureMeasure::DifferingShare(sheet, CellBody(cellSize, row, pair.first),
                                                                        CellBody(cellSize, row, pair.second));
                std::cout << stem.toStdString() << " row " << row << " cells " << pair.first << "," << pair.second
                          << ": differing " << differing << "\n";
                // The bound scales with the avatar's size in the cell: 0.05 asks for more than
                // 0.0125 of differing pixels, 0.005 for more than 0.00125.
                EXPECT_GT(differing, c.leastCoveredShare / 4) << "row " << row << " cells " << pair.first << "," << pair.second;
            }
    }
}

TEST_F(AvatarPreviewTest, AnAnimationThatLeavesTheBindPosesBoxStaysInFrameAtOneScale)
{
    // The strip walks four units to the side, twice its height: framed on the bind pose its
    // last poses would fall outside the cell. Moved, not turned or bent, it covers as much of
    // every cell of its row when the row keeps one scale.
    const QString stem = Convert(QStringLiteral(VELQUOR_FIXTURES_DIR "/walking_out.dae"));
    AvatarPreview preview(folder.path(), stem, cellSize);
    ASSERT_TRUE(preview.Write()) << preview.Error().toStdString();
    const QImage sheet(preview.OutputPath());
    ASSERT_EQ(sheet.size(), QSize(ContactSheet::columns * cellSize, 2 * cellSize));
    const QRgb background = AvatarPreviewScene::Background();
    QVector<double> shares;
    for (int column = 0; column < ContactSheet::columns; ++column)
    {
        const QRect body = CellBody(cellSize, 1, column);
        shares.append(PictureMeasure::CoveredShare(sheet, body, background));
        std::cout << "walking strip cell " << column << ": covered " << shares.last() << "\n";
        EXPECT_GE(shares.last(), 0.01) << column;
        // Nothing touches the cell's sides: the whole strip is in the frame.
        const QRect sides[] = {QRect(body.left(), body.top(), 1, body.height()),
                               QRect(body.right(), body.top(), 1, body.height())};
        for (const QRect& side : sides)
            EXPECT_EQ(PictureMeasure::CoveredShare(sheet, side, background), 0.0) << column;
    }
    for (int column = 1; column < ContactSheet::columns; ++column)
        EXPECT_NEAR(shares[column], shares[0], 0.1 * shares[0]) << column;
    for (const auto& pair : {std::make_pair(0, 1), std::make_pair(1, 2), std::make_pair(2, 3)})
        EXPECT_GT(PictureMeasure::DifferingShare(sheet, CellBody(cellSize, 1, pair.first), CellBody(cellSize, 1, pair.second)),
                  0.005)
            << "the strip moves from cell " << pair.first << " to " << pair.second;
}

TEST_F(AvatarPreviewTest, ShapeKeysGetARowOfTheirOwnAtFullWeight)
{
    const QString stem = Convert(QStringLiteral(VELQUOR_FIXTURES_DIR "/shape_keys_blender.dae"));
    AvatarPreview preview(folder.path(), stem, cellSize);
    ASSERT_TRUE(preview.Write()) << preview.Error().toStdString();
    const QImage sheet(preview.OutputPath());
    // The bind pose, the one animation, then Smile, JawOpen and Blink.
    ASSERT_EQ(sheet.size(), QSize(ContactSheet::columns * cellSize, 3 * cellSize));
    const QRgb background = AvatarPreviewScene::Background();
    for (int column = 0; column < 3; ++column)
    {
        const QRect shape = CellBody(cellSize, 2, column);
        EXPECT_GE(PictureMeasure::CoveredShare(sheet, shape, background), 0.05) << column;
        const double differing = PictureMeasure::DifferingShare(sheet, shape, CellBody(cellSize, 0, 0));
        std::cout << "shape " << column << ": differing from the bind pose " << differing << "\n";
        EXPECT_GT(differing, 0.001) << column; // Blink moves a few vertices by 0.05
    }
    EXPECT_EQ(PictureMeasure::CoveredShare(sheet, CellBody(cellSize, 2, 3), background), 0.0);
}

// A mesh with levels of detail gets a last row of the bind pose at each level; every other
// cell shows the full mesh, whatever level the camera's distance would choose, so the rows
// above are those of the mesh without levels.
TEST_F(AvatarPreviewTest, LevelsOfDetailGetARowOfTheBindPoseAtEachLevel)
{
    const QString tube = QStringLiteral(VELQUOR_FIXTURES_DIR "/skinned_tube.dae");
    QTemporaryDir plainFolder;
    ASSERT_EQ(ConvertWithProgram(tube, plainFolder.path()), QString());
    ASSERT_EQ(ConvertWithProgram(tube, folder.path(), {"--lod"}), QString());
    AvatarPreview plain(plainFolder.path(), "skinned_tube", cellSize);
    ASSERT_TRUE(plain.Write()) << plain.Error().toStdString();
    AvatarPreview levels(folder.path(), "skinned_tube", cellSize);
    ASSERT_TRUE(levels.Write()) << levels.Error().toStdString();

    {
        AvatarPreviewScene scene(cellSize);
        ASSERT_TRUE(scene.Load(folder.path(), "skinned_tube")) << scene.Error().toStdString();
        EXPECT_EQ(scene.LevelTriangles(), QVector<int>({408, 204, 102, 80}));
    }
    const QImage withoutLevels(plain.OutputPath()), sheet(levels.OutputPath());
    // The bind pose, the animation, the four levels.
    ASSERT_EQ(withoutLevels.size(), QSize(ContactSheet::columns * cellSize, 2 * cellSize));
    ASSERT_EQ(sheet.size(), QSize(ContactSheet::columns * cellSize, 3 * cellSize));
    EXPECT_EQ(sheet.copy(0, 0, sheet.width(), 2 * cellSize), withoutLevels);
    const QRgb background = AvatarPreviewScene::Background();
    // The four fill the row.
    for (int level = 0; level < 4; ++level)
        EXPECT_GE(PictureMeasure::CoveredShare(sheet, CellBody(cellSize, 2, level), background), 0.02) << level;
    // Level 0 is the full mesh in its bind pose, framed as the first row's front view.
    EXPECT_EQ(sheet.copy(CellBody(cellSize, 2, 0)), sheet.copy(CellBody(cellSize, 0, 0)));
}

TEST_F(AvatarPreviewTest, TexturedMaterialShowsTheTexturesColours)
{
    const QString stem = Convert(sampleModel);
    const QString texture = folder.filePath("sample-avatar-skin.png");
    // Taken while the texture still exists; the same colour serves for both halves of the test.
    const QRgb skin = AverageColour(texture);
    // A scene renders a single cell, so the sheet's first cell gives the right rectangle, without
    // the strip at the top where a sheet puts its label.
    const QRect body = CellBody(cellSize, 0, 0);
    const QRgb background = AvatarPreviewScene::Background();
    {
        // The block ends this scene's life before the texture is removed and the avatar is loaded
        // a second time.
        AvatarPreviewScene scene(cellSize);
        ASSERT_TRUE(scene.Load(folder.path(), stem)) << scene.Error().toStdString();
        EXPECT_EQ(scene.TextureNames(), QStringList({"sample-avatar-skin.png"}));
        const QImage front = scene.Render(AvatarPreviewScene::Front);
        const double share = PictureMeasure::ShareOfColour(front, body, background, skin);
        std::cout << "texture colour share: " << share << "\n";
        // The body and the arms are textured, the legs are not.
        EXPECT_GE(share, 0.4);
    }
    // Without its texture the same material draws white, and the preview says why.
    ASSERT_TRUE(QFile::remove(texture));
    AvatarPreviewScene scene(cellSize);
    // Load still succeeds: a missing texture costs a warning, not the preview.
    ASSERT_TRUE(scene.Load(folder.path(), stem)) << scene.Error().toStdString();
    EXPECT_TRUE(framework.Log().Contains(
        "Warning: velquor-preview: texture sample-avatar-skin.png did not load; the avatar is drawn without it"))
        << framework.Log().Lines().join("\n").toStdString();
    const double share = PictureMeasure::ShareOfColour(scene.Render(AvatarPreviewScene::Front), body, background, skin);
    std::cout << "texture colour share without the texture: " << share << "\n";
    // Together with the 0.4 above, this shows that the colour comes from the texture and not from
    // the material or the lights.
    EXPECT_LT(share, 0.05);
}

TEST_F(AvatarPreviewTest, MissingOrBrokenFilesFailWithoutASheet)
{
    const QString stem = Convert(sampleModel);
    struct Case
    {
        const char* name;
        QString stem;
        QByteArray meshBytes; // replaces the mesh file when not empty
        QString error;
    };
    // Order matters: the second case overwrites the converted mesh in the shared folder and
    // nothing restores it, so a case that needs the good mesh belongs before it.
    const Case cases[] = {
        {"no such avatar", "nobody", QByteArray(), "nobody.mesh is not in " + folder.path()},
        {"a mesh that is not one", stem, QByteArray("not a mesh at all"), "cannot load sample-avatar.mesh: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!c.meshBytes.isEmpty())
        {
            // Closed at the end of this block, so the replaced bytes are on disk before the
            // preview reads them.
            QFile mesh(folder.filePath(c.stem + ".mesh"));
            ASSERT_TRUE(mesh.open(QIODevice::WriteOnly | QIODevice::Truncate));
            mesh.write(c.meshBytes);
        }
        AvatarPreview preview(folder.path(), c.stem, cellSize);
        EXPECT_FALSE(preview.Write());
        // Only the beginning is compared, because the broken mesh's message goes on with a reason
        // that this test does not pin down.
        EXPECT_TRUE(preview.Error().startsWith(c.error)) << preview.Error().toStdString();
        EXPECT_FALSE(QFile::exists(folder.filePath(c.stem + ".png")));
    }
}
