#pragma once

#include "preview/AvatarPreviewScene.h"

#include <QString>
#include <QVector>

// The contact sheet of one written avatar, rendered and saved beside its files: the bind pose
// from the front and from the side, then a row per animation with its poses at 0, 1/3, 2/3
// and the end of its length, each cell labelled with the animation's name and the time, then
// the shape keys at full weight (up to eight, four a row), each labelled with its name, then,
// for a mesh with generated levels of detail, the bind pose at each level, labelled with its
// triangle count. Every other cell shows the full mesh. Needs a started OgreRenderStartup.
class AvatarPreview
{
public:
    // The avatar is folder/stem.mesh with its files; cells are cellSize pixels square.
    AvatarPreview(const QString& folder, const QString& stem, int cellSize);

    // Renders and writes the sheet; false with Error() set, and no sheet written, on failure.
    bool Write();
    // The sheet's file: STEM.png, or STEM.preview.png when the avatar has a texture of that name.
    const QString& OutputPath() const { return outputPath; }
    // Why Write failed.
    const QString& Error() const { return error; }

    // The label of a pose: the animation's name and the time in seconds.
    static QString PoseLabel(const QString& animation, double time);

private:
    // One cell of the sheet: where it goes, what it shows, its label.
    struct Cell
    {
        int row;
        int column;
        AvatarPreviewScene::View view;
        QString animation; // empty: the bind pose
        double time;
        QString label;
        int level = 0; // of detail
    };

    // The cells in drawing order: the bind pose's two views, four poses per animation, the shape
    // keys, the levels of detail (levels: each one's triangles; none for a single level).
    static QVector<Cell> Cells(const QVector<PreviewAnimation>& animations, const QStringList& shapes,
                               const QVector<int>& levels);
    // Rows of count cells.
    static int Rows(int count);

    // The times of the cells that show animation.
    static QVector<double> TimesOf(const QVector<Cell>& cells, const QString& animation);

    QString folder;
    QString stem;
    int cellSize;
    QString outputPath;
    QString error;
};
