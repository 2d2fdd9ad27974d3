#pragma once

// How the video reaches the screen: through OpenGL (GlVideoSurface) where Qt gets a hardware
// GL context on X11, by the software path otherwise, which beats a software GL such as
// llvmpipe. ORVANE_DISPLAY_PATH=gl or =software forces either; a forced GL still needs a GL
// context on X11.
enum class DisplayPath { Software, OpenGl };

DisplayPath chooseDisplayPath();
