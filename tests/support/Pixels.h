#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

// Looks at decoded pictures. Decoded colours pass through YUV and back, so a few steps off
// count as the same colour.
bool nearColour(const QColor& pixel, const QColor& colour);
// The pixel at p is near the colour; says what it is otherwise.
bool colourAt(const QImage& image, QPoint p, const QColor& colour);
// The whole image, edges included: its corners and its middle.
bool fills(const QImage& image, const QColor& colour);

// Writes a small BMP picture of one colour; returns the path, empty when it could not.
QString writePicture(const QString& path, const QColor& colour, QSize size = QSize(4, 3));
