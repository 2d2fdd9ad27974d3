#pragma once

#include <QImage>

#include <QColor>

class VideoPanel;

// The panel painted again and grabbed: by its own paint, or on the OpenGL path by the surface
// over it, read back from its framebuffer. Null where the surface cannot paint.
QImage panelImage(VideoPanel& panel);

// A frame of one colour over the whole panel at its device pixels, in shared memory as the
// renderer draws them: one the panel may hand to the display server as it is.
QImage sharedFrameFor(const VideoPanel& panel, QRgb colour);
