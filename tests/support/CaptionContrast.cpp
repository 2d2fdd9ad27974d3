/*
 * Goes through the picture row by row, takes the row's commonest colour as the face, and keeps the
 * highest contrast any counted pixel has against it.
 */
#include "CaptionContrast.h"

#include "ReadableColour.h"

#include <QColor>
#include <QHash>

namespace {

// The caption covers less of a row than the face does.
QRgb faceInRow(const QImage& shot, int y) {
    QHash<QRgb, int> counts;
    for (int x = 0; x < shot.width(); ++x)
        ++counts[shot.pixel(x, y)];
    // On a tie with the first pixel's colour, that colour stays.
    QRgb commonest = shot.pixel(0, y);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(commonest))
            commonest = it.key();
    return commonest;
}

} // namespace

double captionContrast(const QImage& insideFrame, bool redOnly) {
    double strongest = 1;
    for (int y = 0; y < insideFrame.height(); ++y) {
        const QColor face(faceInRow(insideFrame, y));
        for (int x = 0; x < insideFrame.width(); ++x) {
            const QColor pixel(insideFrame.pixel(x, y));
            // Greys have hue -1 and drop out; (200, 40, 40) has hue 0 and saturation 204, and
            // counts.
            if (redOnly && (pixel.hue() != 0 || pixel.hsvSaturation() < 60))
                continue;
            strongest = std::max(strongest, contrastRatio(pixel, face));
        }
    }
    return strongest;
}
