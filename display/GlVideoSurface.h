#pragma once

#include "GlVideoOutput.h"

#include <QImage>
#include <QOpenGLContext>
#include <QWindow>

class QWidget;
class VideoPanel;

// The OpenGL path's surface: a native window of its own over the video panel, with its own GL
// context, which paints the engine's frames through the render API and then, in the same pass,
// what the panel lays over them (the picture, the face where there is no video). A window, not
// a GL widget: a GL widget makes Qt compose the whole top-level window through GL on every
// frame, which cost the UI thread three times the video's own drawing; the rest of the window
// stays on the raster path. The panel's own paints come here instead.
class GlVideoSurface : public QWindow, public GlVideoOutput {
    Q_OBJECT
public:
    explicit GlVideoSurface(VideoPanel* panel);

    bool makeCurrent() override;
    void doneCurrent() override;
    void* glProcAddress(const char* name) override;
    void setRenderer(GlFrameRenderer* renderer) override;
    void frameDue() override;
    void giveUp() override;

    // For tests, as a widget's grab: paints now and returns what it painted; null where it
    // cannot paint, or not yet (a frame waits to be taken). Whether the window has taken the size
    // the panel last gave it (the window system tells it back later).
    QImage grab();
    bool followsThePanel() const;

protected:
    void exposeEvent(QExposeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What it painted when asked to keep it.
    void paint(QImage* painted = nullptr);
    void followPanel();

    VideoPanel* panel_;
    QWidget* container_;
    QOpenGLContext context_;
    GlFrameRenderer* renderer_ = nullptr;
    bool paintPending_ = false;
};
