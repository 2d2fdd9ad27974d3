#pragma once

#include "GlVideoOutput.h"

#include <QOpenGLWidget>

class VideoPanel;

// The OpenGL path's surface: a GL widget over the whole video panel, which paints the engine's
// frames through the render API and then, in the same pass, what the panel lays over them (the
// picture, the face where there is no video). The panel's own paints come here instead.
class GlVideoSurface : public QOpenGLWidget, public GlVideoOutput {
    Q_OBJECT
public:
    explicit GlVideoSurface(VideoPanel* panel);

    bool makeCurrent() override;
    void doneCurrent() override;
    void* glProcAddress(const char* name) override;
    void setRenderer(MpvGlRenderer* renderer) override;
    void frameDue() override { update(); }
    void giveUp() override;

    bool hasRenderer() const { return renderer_ != nullptr; }

protected:
    void paintGL() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize devicePixels() const;

    VideoPanel* panel_;
    MpvGlRenderer* renderer_ = nullptr;
};
