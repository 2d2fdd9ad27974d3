#pragma once

#include <QColor>
#include <QList>

// The contrast ratio of two colours as WCAG defines it, from 1 (alike) to 21.
double contrastRatio(const QColor& a, const QColor& b);

// The colour as near to `wanted` as reads on each of `backgrounds` (a face as a style shades
// it) with at least `minimum` contrast: itself where it already does, else mixed towards white
// on dark backgrounds or towards black on light ones, keeping its hue. The default is WCAG's
// level for text of a caption's size: the thin strokes of small text, smoothed into the face,
// show less than their colour. At least one background is given.
QColor readableOn(const QColor& wanted, const QList<QColor>& backgrounds, double minimum = 4.5);
