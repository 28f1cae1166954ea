#pragma once

#include <QImage>
#include <QString>

// The picture of an avatar's poses: square cells in rows of four, each labelled on a band
// across its top. Cells left empty show the background.
class ContactSheet
{
public:
    // Cells in a row.
    static const int columns = 4;

    // A sheet of rows rows of cells cellSize pixels square, filled with background.
    ContactSheet(int cellSize, int rows, QRgb background);

    // Draws cell (cellSize square) at row and column, with label on its band.
    void Place(int row, int column, const QImage& cell, const QString& label);
    // The sheet as drawn so far.
    const QImage& Image() const { return image; }
    // Writes the sheet as a PNG file; the file at path is replaced only by a complete one.
    // False with error set when it cannot be written.
    bool Save(const QString& path, QString& error) const;

    // Height in pixels of the label band at the top of a cell of cellSize.
    static int LabelHeight(int cellSize);

private:
    int cellSize;
    QImage image;
};
