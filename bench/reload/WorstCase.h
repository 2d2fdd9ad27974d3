#pragma once

class QTemporaryDir;

// What the reader's bounds let one reload cost at most, beside a floor from the same run: a
// picture padded far past its pixels against the same picture unpadded, the largest picture
// allowed (the pixels of an 8K screen) against reading its file and copying it once, and a
// 1 kB run-length file of that size against filling a picture of that size. Time includes the
// copy scaled to a full-HD panel, as the panel makes it at each reload; memory is the growth
// of the peak resident size.
void reportWorstCases(const QTemporaryDir& dir);
