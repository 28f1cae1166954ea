/*
 * Counts pixels by coverage against a background, by channel difference or by chromaticity, and
 * returns the counts as shares. CoverageMask turns an area into a mask of its own size, and
 * Agreement compares two such masks; the other measures read the picture directly. Areas need to
 * lie inside the image, since no method clips them.
 */
#include "tests/support/PictureMeasure.h"

#include <cmath>
#include <cstdlib>

namespace
{
bool Differ(QRgb a, QRgb b, int tolerance)
{
    // The limit itself still passes: at tolerance 8 a channel difference of 8 is equal and 9
    // differs. Alpha is not compared.
    return std::abs(qRed(a) - qRed(b)) > tolerance || std::abs(qGreen(a) - qGreen(b)) > tolerance ||
           std::abs(qBlue(a) - qBlue(b)) > tolerance;
}

bool Covered(QRgb pixel, QRgb background)
{
    // Alpha is masked off, so 0xFF102030 and 0x00102030 count as the same colour.
    return (pixel & 0xFFFFFF) != (background & 0xFFFFFF);
}

bool SameChromaticity(QRgb a, QRgb b, double tolerance)
{
    const double sumA = qRed(a) + qGreen(a) + qBlue(a);
    const double sumB = qRed(b) + qGreen(b) + qBlue(b);
    // Black has no chromaticity and would divide by zero, so it matches nothing, not even black.
    if (sumA <= 0.0 || sumB <= 0.0)
        return false;
    // The three shares add up to 1, so blue follows from red and green. (200, 100, 100) and (100,
    // 50, 50) both give 0.5 and 0.25 and match.
    return std::fabs(qRed(a) / sumA - qRed(b) / sumB) <= tolerance &&
           std::fabs(qGreen(a) / sumA - qGreen(b) / sumB) <= tolerance;
}
} // namespace

double PictureMeasure::CoveredShare(const QImage& image, const QRect& area, QRgb background)
{
    int covered = 0;
    // QRect's bottom() and right() are the last row and column inside it: top 10 with height 5
    // ends at 14, hence <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            covered += Covered(image.pixel(x, y), background) ? 1 : 0;
    return static_cast<double>(covered) / (area.width() * area.height());
}

double PictureMeasure::DifferingShare(const QImage& image, const QRect& first, const QRect& second, int tolerance)
{
    int differing = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            differing += Differ(image.pixel(first.left() + x, first.top() + y),
                                image.pixel(second.left() + x, second.top() + y), tolerance) ? 1 : 0;
    return static_cast<double>(differing) / (first.width() * first.height());
}

QImage PictureMeasure::CoverageMask(const QImage& image, const QRect& area, QRgb background)
{
    QImage mask(area.size(), QImage::Format_Grayscale8);
    mask.fill(Qt::black);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            if (Covered(image.pixel(area.left() + x, area.top() + y), background))
                mask.setPixel(x, y, 0xFFFFFFFF);
    return mask;
}

double PictureMeasure::Agreement(const QImage& firstMask, const QImage& secondMask)
{
    int both = 0;
    int either = 0;
    for (int y = 0; y < firstMask.height(); ++y)
        for (int x = 0; x < firstMask.width(); ++x)
        {
            const bool a = qGray(firstMask.pixel(x, y)) > 127;
            const bool b = qGray(secondMask.pixel(x, y)) > 127;
            both += a && b ? 1 : 0;
            either += a || b ? 1 : 0;
        }
    // Two empty masks agree fully; otherwise 3 shared pixels of 4 covered ones give 0.75.
    return either == 0 ? 1.0 : static_cast<double>(both) / either;
}

double PictureMeasure::ShareOfColour(const QImage& image, const QRect& area, QRgb background, QRgb colour, double tolerance)
{
    int covered = 0;
    int matching = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
        {
            const QRgb pixel = image.pixel(x, y);
            if (!Covered(pixel, background))
                continue;
            ++covered;
            matching += SameChromaticity(pixel, colour, tolerance) ? 1 : 0;
        }
    // Background pixels are left out of the divisor, and an area with nothing covered scores 0.
    return covered == 0 ? 0.0 : static_cast<double>(matching) / covered;
}
