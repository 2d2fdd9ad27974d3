#pragma once

#include "Sampler.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// A run that has not written its marks this long after its span has failed.
inline constexpr double kRunSlackSeconds = 40.0;

// The measured side: the player's main window in a child of this program (PlayChild.h), at
// its designed size or over the whole screen, at this Qt scale, with these variables set
// besides (ORVANE_DISPLAY_PATH=gl...); with no file it stands idle.
Sample samplePlayer(const QString& file, double fps, double span, bool maximised, int scale = 1,
                    std::vector<std::string> environment = {});

// The reference side: mpv itself with no sound card and the same marks (window.lua) over the
// same span. With a geometry ("WIDTHxHEIGHT") its window is stretched over that many pixels,
// as the player's panel is.
Sample sampleMpv(const QString& file, const char* vo, const QString& geometry, double span);

// Whether mpv's x11 output drew through shared memory (MIT-SHM) in that run, from mpv's own
// log (window.lua): "yes", "no", "unknown", or "-" for an output that draws nothing. Without
// it each frame goes to the X server through its socket, and mpv is not measured at its best.
QString mpvShm(const Sample& mpv);

// A line that cannot be missed where the x11 side did not share memory in every run, naming
// the states of its runs; empty where it did.
QString mpvWithoutShmWarning(const QStringList& states);
