#pragma once

#include <QSize>

// The matrix's Wayland side, on a headless weston drawing with its pixman renderer beside an
// Xvfb of the same screen, both servers' CPU counted with their client's: the player on
// Wayland against its own X11 path measured in the same round, against mpv --vo=wlshm in a
// window of the panel's device pixels, and the decode floor (mpv --vo=null); in the default
// window and maximised (on Xvfb the whole screen, on weston maximised by the compositor).
// Per cell: CPU, the server's share, peak memory, frames shown and late, the UI thread's CPU
// a frame; ratios of the medians and verdicts against the targets (CPU <= 1.10x X11's, UI
// thread a frame <= 1.2x X11's, peak <= X11's + 5 MiB, CPU below mpv wlshm's).
// ORVANE_MATRIX_SHAPES picks the clips ("1080p30", the default), ORVANE_MATRIX_CONTENT their
// content (synthetic, the default, or noisy).
//   bench_matrix --wayland [--quick] WIDTHxHEIGHT
int runWaylandMatrix(QSize screen, bool quick);
