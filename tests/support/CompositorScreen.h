#pragma once

#include <QColor>
#include <QImage>

// What a weston started with --debug shows on its output, through its screenshooter: read
// from the compositor's own buffer, as the screen would show it. Null when it could not be
// read within a few seconds.
QImage compositorScreen();

// How many of the image's pixels are the colour, exactly.
qsizetype pixelsOf(const QImage& image, QRgb colour);
