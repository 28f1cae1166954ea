#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

// Figures of rendered pictures, for tests that judge them by measure rather than by eye.
class PictureMeasure
{
public:
    // Share (0..1) of the pixels of area that are not background.
    static double CoveredShare(const QImage& image, const QRect& area, QRgb background);
    // Share of the pixel positions of two equally sized areas whose colours differ by more
    // than tolerance in some channel.
    static double DifferingShare(const QImage& image, const QRect& first, const QRect& second, int tolerance = 8);
    // A mask (white where covered) of the pixels of area that are not background.
    static QImage CoverageMask(const QImage& image, const QRect& area, QRgb background);
    // Of the pixels covered in either mask, the share covered in both (intersection over union).
    static double Agreement(const QImage& firstMask, const QImage& secondMask);
    // Share of the covered pixels of area whose chromaticity (each channel over their sum)
    // lies within tolerance of colour's: lighting scales a colour, it does not change it.
    static double ShareOfColour(const QImage& image, const QRect& area, QRgb background, QRgb colour,
                                double tolerance = 0.03);
};
