#pragma once

#include <QSize>
#include <QString>
#include <optional>

// The least a software display path does for each frame shown, measured on the clip's own
// frames on one thread: the engine's conversion at the video's own size (its software renderer,
// unscaled), libyuv's bilinear scale of that to the panel's pixels, and one copy of the result
// (the X server's copy to the screen).
struct FrameWork {
    double convertScaleSeconds = 0;
    double copySeconds = 0;
};
std::optional<FrameWork> leastWorkPerFrame(const QString& file, QSize panel);
