#pragma once

#include <QSize>

// What draws the engine's frames into a GL output, as the output sees it: it is made, used and
// freed with the output's GL context current.
class GlFrameRenderer {
public:
    // An update has come that its taker has not taken yet: a render now would show a frame
    // the engine may have queued before the taker knows of it.
    virtual bool updatePending() const = 0;
    // Draws the frame due, or the last one again, over the whole framebuffer; never waits for
    // the frame's time.
    virtual bool render(unsigned framebuffer, QSize pixels) = 0;
    // The frame drawn last is on the screen.
    virtual void reportSwap() = 0;
    // The output's GL context is lost (a GPU reset, a driver that restarted): nothing can be
    // drawn here any more.
    virtual void reportLost() = 0;

protected:
    ~GlFrameRenderer() = default;
};

// Where the OpenGL display path draws: a surface on the UI thread with a GL context of its own,
// which paints the engine's frames with the renderer it is given.
class GlVideoOutput {
public:
    // Makes the surface's GL context current; false where it has none (not made, or lost).
    virtual bool makeCurrent() = 0;
    virtual void doneCurrent() = 0;
    // An OpenGL function of the current context, for the render API.
    virtual void* glProcAddress(const char* name) = 0;
    // The renderer the surface paints with from now on; null for none (no file open).
    virtual void setRenderer(GlFrameRenderer* renderer) = 0;
    // A frame is due: the surface paints it soon, not now.
    virtual void frameDue() = 0;
    // The OpenGL path failed here for good: the surface gives the panel back to the software
    // path.
    virtual void giveUp() = 0;

protected:
    ~GlVideoOutput() = default;
};
