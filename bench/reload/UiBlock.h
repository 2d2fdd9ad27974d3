#pragma once

class QTemporaryDir;

// The main window reloading the largest picture allowed (7680 x 4320, 24-bit) on its own
// timer, with no video under it: the longest the UI thread went without running its event
// loop around each reload, beside the same window reading that file and copying it once at
// the same ticks (the least a reload that reads at its tick can block); and the period between
// the picture's paints, beside 1000 ms.
void reportUiBlock(const QTemporaryDir& dir);
