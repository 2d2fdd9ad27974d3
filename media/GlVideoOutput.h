#pragma once

class MpvGlRenderer;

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
    virtual void setRenderer(MpvGlRenderer* renderer) = 0;
    // A frame is due: the surface paints it soon, not now.
    virtual void frameDue() = 0;
    // The OpenGL path failed here for good: the surface gives the panel back to the software
    // path.
    virtual void giveUp() = 0;

protected:
    ~GlVideoOutput() = default;
};
