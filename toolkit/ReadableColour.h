#pragma once

#include <QColor>

// The contrast ratio of two colours as WCAG defines it, from 1 (alike) to 21.
double contrastRatio(const QColor& a, const QColor& b);

// The colour as near to `wanted` as reads on `background` with at least `minimum` contrast:
// itself where it already does, else mixed towards white on a dark background or towards
// black on a light one, keeping its hue. The default is WCAG's level for text of a caption's
// size: the thin strokes of small text, smoothed into the face, show less than their colour.
QColor readableOn(const QColor& wanted, const QColor& background, double minimum = 4.5);
