/*
 * Lays out, renders and saves a contact sheet for one avatar. Write loads an AvatarPreviewScene,
 * asks it for animations, shape keys and level sizes, and lets Cells turn these into a flat list
 * of cells with grid positions. It then renders the cells in list order, placing each image on the
 * sheet, and saves only after the last one. Cells and Write both work out the number of rows, so a
 * new kind of row has to be added to both.
 */
#include "preview/AvatarPreview.h"

#include "preview/AvatarPreviewScene.h"
#include "preview/ContactSheet.h"

#include <QDir>

namespace
{
// The poses of an animation row, as fractions of its length.
const double poseFractions[ContactSheet::columns] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
}

AvatarPreview::AvatarPreview(const QString& avatarFolder, const QString& avatarStem, int size) :
    folder(avatarFolder),
    stem(avatarStem),
    cellSize(size)
{
}

// Integer division rounded up: with four columns, 5 cells need (5 + 3) / 4 = 2 rows, 4 need 1 and
// 0 need none.
int AvatarPreview::Rows(int count)
{
    return (count + ContactSheet::columns - 1) / ContactSheet::columns;
}

QVector<AvatarPreview::Cell> AvatarPreview::Cells(const QVector<PreviewAnimation>& animations,
                                                  const QStringList& shapes, const QVector<int>& levels)
{
    // Row 0 holds the bind pose. The order of the list matters: Write reframes at column 0, so the
    // first cell of a row must come before the others of that row.
    QVector<Cell> cells{{0, 0, AvatarPreviewScene::Front, QString(), 0.0, QStringLiteral("bind pose, front")},
                        {0, 1, AvatarPreviewScene::Side, QString(), 0.0, QStringLiteral("bind pose, side")}};
    for (int row = 0; row < animations.size(); ++row)
        for (int column = 0; column < ContactSheet::columns; ++column)
        {
            const PreviewAnimation& animation = animations[row];
            const double time = animation.length * poseFractions[column];
            cells.append({row + 1, column, AvatarPreviewScene::Front, animation.name, time, PoseLabel(animation.name, time)});
        }
    // Shape keys follow the animations: with 2 animations, shape 5 lands in row 1 + 2 + 5 / 4 = 4,
    // column 1.
    for (int i = 0; i < shapes.size(); ++i)
        cells.append({1 + animations.size() + i / ContactSheet::columns, i % ContactSheet::columns,
                      AvatarPreviewScene::Front, AvatarPreviewScene::PoseAnimation(i), 0.0, shapes[i]});
    // A single level is the full mesh, which the bind pose cells already show.
    if (levels.size() < 2)
        return cells;
    // With 2 animations and 5 shapes the levels start at row 1 + 2 + 2 = 5.
    const int firstLevelRow = 1 + animations.size() + Rows(shapes.size());
    for (int level = 0; level < levels.size(); ++level)
        cells.append({firstLevelRow + level / ContactSheet::columns, level % ContactSheet::columns,
                      AvatarPreviewScene::Front, QString(), 0.0,
                      QStringLiteral("level %1, %2 triangles").arg(level).arg(levels[level]), level});
    return cells;
}

QVector<double> AvatarPreview::TimesOf(const QVector<Cell>& cells, const QString& animation)
{
    QVector<double> times;
    for (const Cell& cell : cells)
        if (cell.animation == animation)
            times.append(cell.time);
    return times;
}

QString AvatarPreview::PoseLabel(const QString& animation, double time)
{
    // Only the label is rounded: a third of 2 s reads "0.67 s", while the cell keeps the exact
    // time. Both texts go into one arg call, so a "%2" inside an animation's name is not taken for
    // a placeholder.
    return QStringLiteral("%1 %2 s").arg(animation, QString::number(time, 'f', 2));
}

bool AvatarPreview::Write()
{
    AvatarPreviewScene scene(cellSize);
    if (!scene.Load(folder, stem))
    {
        error = scene.Error();
        return false;
    }
    // A texture of the avatar may itself be called STEM.png; it is never overwritten.
    const QString sheetName = scene.TextureNames().contains(stem + QStringLiteral(".png"))
                                  ? stem + QStringLiteral(".preview.png")
                                  : stem + QStringLiteral(".png");
    outputPath = QDir(folder).filePath(sheetName);

    const QVector<PreviewAnimation> animations = scene.Animations();
    const QStringList shapes = scene.PoseNames();
    const QVector<int> levels = scene.LevelTriangles();
    // Must agree with the early return in Cells, or the sheet would have a row too many or too
    // few. For 2 animations, 5 shapes and 3 levels the total is 1 + 2 + 2 + 1 = 6 rows.
    const int levelRows = levels.size() < 2 ? 0 : Rows(levels.size());
    ContactSheet sheet(cellSize, 1 + animations.size() + Rows(shapes.size()) + levelRows,
                       AvatarPreviewScene::Background());
    const QVector<Cell> cells = Cells(animations, shapes, levels);
    for (const Cell& cell : cells)
    {
        // One framing a row of an animation, on all its poses, so that it moves within the frame.
        if (cell.column == 0)
            scene.FrameOn(cell.animation, TimesOf(cells, cell.animation));
        const QImage image = scene.Render(cell.view, cell.animation, cell.time, cell.level);
        // A null image means the render failed. Nothing has been saved at this point, so one
        // failed cell leaves no partial sheet.
        if (image.isNull())
        {
            error = scene.Error();
            return false;
        }
        sheet.Place(cell.row, cell.column, image, cell.label);
    }
    return sheet.Save(outputPath, error);
}
