#pragma once

#include <QImage>

// A caption's contrast as drawn on a button's face, from a picture of the face inside its frame:
// the strokes' cores (the pixel that stands out most from the face around it) against that face,
// the row's commonest pixel, as styles shade a face from top to bottom. With `redOnly`, a red
// caption is judged by its red pixels alone.
double captionContrast(const QImage& insideFrame, bool redOnly);
