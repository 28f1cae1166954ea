/*
 * Collects square pictures into one sheet in memory and writes it out as a PNG. The constructor
 * sizes the image and fills it once; each Place then paints over one cell's square, and Save
 * writes whatever has been drawn by then.
 */
#include "preview/ContactSheet.h"

#include <QFont>
#include <QPainter>
#include <QSaveFile>

ContactSheet::ContactSheet(int size, int rows, QRgb background) :
    cellSize(size),
    image(columns * size, rows * size, QImage::Format_RGB32)
{
    image.fill(background);
}

int ContactSheet::LabelHeight(int size)
{
    // A 256 pixel cell gets a band of 256 / 14 = 18 pixels; a 100 pixel cell would get 7 and so
    // takes the minimum of 10.
    return std::max(10, size / 14);
}

void ContactSheet::Place(int row, int column, const QImage& cell, const QString& label)
{
    // Row and column count from zero: row 1, column 2 with 256 pixel cells starts at x 512, y 256.
    const QRect area(column * cellSize, row * cellSize, cellSize, cellSize);
    QPainter painter(&image);
    painter.drawImage(area.topLeft(), cell);
    const QRect band(area.left(), area.top(), cellSize, LabelHeight(cellSize));
    painter.fillRect(band, QColor(0, 0, 0, 150));
    QFont font = painter.font();
    font.setPixelSize(std::max(8, band.height() - 4));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(band.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
}

bool ContactSheet::Save(const QString& path, QString& error) const
{
    QSaveFile file(path);
    // The steps stop at the first failure; without a commit, QSaveFile throws away what was
    // written and leaves path alone.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
    {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
