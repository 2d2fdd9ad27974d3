/*
 * Compares pixels with a tolerance and reports the first one that is off, so a failed check shows
 * its place and colour in the log.
 */
#include "Pixels.h"

#include <cstdlib>

bool nearColour(const QColor& pixel, const QColor& colour) {
    // Applies to each channel separately: against 255, a red of 215 passes and 214 does not.
    constexpr int kTolerance = 40;
    return std::abs(pixel.red() - colour.red()) <= kTolerance &&
           std::abs(pixel.green() - colour.green()) <= kTolerance &&
           std::abs(pixel.blue() - colour.blue()) <= kTolerance;
}

bool colourAt(const QImage& image, QPoint p, const QColor& colour) {
    if (nearColour(image.pixelColor(p), colour))
        return true;
    qWarning("pixel at %d,%d of %dx%d is %s", p.x(), p.y(), image.width(), image.height(),
             qPrintable(image.pixelColor(p).name()));
    return false;
}

bool fills(const QImage& image, const QColor& colour) {
    if (image.isNull()) {
        qWarning("no image");
        return false;
    }
    // The last pixel is at size minus one: a 4x3 image is checked at x 0, 1 and 3 and y 0, 1 and
    // 2.
    const int w = image.width() - 1;
    const int h = image.height() - 1;
    for (const QPoint p :
         {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h), QPoint(w / 2, h / 2)}) {
        if (!colourAt(image, p, colour))
            return false;
    }
    return true;
}

QString writePicture(const QString& path, const QColor& colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "BMP") ? path : QString();
}
