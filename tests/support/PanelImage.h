#pragma once

#include <QImage>

class VideoPanel;

// The panel painted again and grabbed: by its own paint, or on the OpenGL path by the surface
// over it, read back from its framebuffer. Null where the surface cannot paint.
QImage panelImage(VideoPanel& panel);
