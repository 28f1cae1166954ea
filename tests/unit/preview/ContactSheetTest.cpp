/*
 * Checks the sheet's layout, its label texts and its saving without starting a renderer: a plain
 * filled image stands for a rendered cell, and the finished sheet is read back pixel by pixel.
 */
#include "preview/AvatarPreview.h"
#include "preview/ContactSheet.h"
#include "tests/support/PictureMeasure.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
const QRgb background = qRgb(10, 20, 30);
// Its grey value is 126, below the 200 that counts as text further down, so neither the plain cell
// nor its darkened band can pass for the label.
const QRgb cellColour = qRgb(200, 100, 50);
} // namespace

TEST(ContactSheet, CellsGoInRowsOfFourWithTheirLabelOnABandAcrossTheTop)
{
    const int size = 64;
    ContactSheet sheet(size, 2, background);
    QImage cell(size, size, QImage::Format_RGB32);
    cell.fill(cellColour);
    sheet.Place(1, 2, cell, AvatarPreview::PoseLabel("walk", 0.5));

    const QImage& image = sheet.Image();
    ASSERT_EQ(image.size(), QSize(4 * size, 2 * size));
    const int band = ContactSheet::LabelHeight(size);
    // Row 1, column 2 with cells of 64 pixels: the cell starts at x 128, y 64.
    const QRect placed(2 * size, size, size, size);
    // Everywhere else the background; the cell's own colour below the band.
    EXPECT_EQ(PictureMeasure::CoveredShare(image, QRect(0, 0, 4 * size, size), background), 0.0);
    EXPECT_EQ(PictureMeasure::CoveredShare(image, QRect(3 * size, size, size, size), background), 0.0);
    // A tolerance of zero and a share of one mean that each pixel below the band keeps the cell's
    // exact colour.
    EXPECT_EQ(PictureMeasure::ShareOfColour(image, placed.adjusted(0, band, 0, 0), background, cellColour, 0.0), 1.0);
    // The band darkens the cell and carries light text.
    const QImage bandPixels = image.copy(placed.left(), placed.top(), size, band);
    int darkened = 0;
    int text = 0;
    for (int y = 0; y < band; ++y)
        for (int x = 0; x < size; ++x)
        {
            const int grey = qGray(bandPixels.pixel(x, y));
            darkened += grey < qGray(cellColour) ? 1 : 0;
            text += grey > 200 ? 1 : 0;
        }
    // Half the band is enough, since the light pixels of the text are not darker than the cell and
    // do not count.
    EXPECT_GT(darkened, size * band / 2);
    EXPECT_GT(text, 10) << "the label is drawn";
}

TEST(ContactSheet, PoseLabelsGiveNameAndSeconds)
{
    EXPECT_EQ(AvatarPreview::PoseLabel("walk", 0.0), "walk 0.00 s");
    EXPECT_EQ(AvatarPreview::PoseLabel("wave", 1.0 / 3.0), "wave 0.33 s");
}

TEST(ContactSheet, SaveWritesAPngOrSaysWhyAndLeavesNoFile)
{
    QTemporaryDir folder;
    ContactSheet sheet(32, 1, background);
    QString error;
    ASSERT_TRUE(sheet.Save(folder.filePath("a.png"), error)) << error.toStdString();
    // One row of four cells of 32 pixels.
    EXPECT_EQ(QImage(folder.filePath("a.png")).size(), QSize(128, 32));
    // Save does not create the missing folder; it returns false and puts the reason into error.
    EXPECT_FALSE(sheet.Save(folder.filePath("missing/a.png"), error));
    EXPECT_TRUE(error.startsWith("cannot write " + folder.filePath("missing/a.png") + ": ")) << error.toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"a.png"}));
}
