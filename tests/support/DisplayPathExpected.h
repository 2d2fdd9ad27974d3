#pragma once

#include "VideoPanel.h"

#include <QByteArray>

// Whether the panel's video is drawn on the path its CTest entry runs on: ORVANE_TEST_DISPLAY
// says "gl" for the entries that force the OpenGL path where it works (llvmpipe here), and
// nothing for the others, where the software path draws (this machine's GL is software, or the
// forced GL has no context).
inline bool onTheExpectedDisplayPath(const VideoPanel& panel) {
    return panel.videoDrawnBySurface() == (qgetenv("ORVANE_TEST_DISPLAY") == "gl");
}
