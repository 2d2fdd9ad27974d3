#pragma once

#include <QByteArray>

// How the video reaches the screen: through OpenGL (GlVideoSurface) where Qt gets a hardware
// GL context on X11, by the software path otherwise, which beats a software GL such as
// llvmpipe. ORVANE_DISPLAY_PATH=gl or =software forces either; a forced GL still needs a GL
// context on X11.
enum class DisplayPath { Software, OpenGl };

DisplayPath chooseDisplayPath();

// Whether a GL_RENDERER string names a GL drawn by the CPU, also behind a layer (zink on
// llvmpipe, a virtual GPU drawn by the host's llvmpipe). The path reads it only where a GPU
// device node is present; on its own, it is checked also on a machine without one.
bool isSoftwareRenderer(const QByteArray& renderer);
