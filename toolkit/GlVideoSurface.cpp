#include "GlVideoSurface.h"

#include "MpvGlRenderer.h"
#include "VideoPanel.h"

#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>

GlVideoSurface::GlVideoSurface(VideoPanel* panel)
    : QOpenGLWidget(panel)
    , panel_(panel) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(panel->rect());
    panel->setVideoDrawnBySurface(true);
    panel->installEventFilter(this);
    // The frame is on the screen once the widget's frame has been composed into the window.
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (renderer_)
            renderer_->reportSwap();
    });
}

bool GlVideoSurface::makeCurrent() {
    if (!context() || !context()->isValid())
        return false;
    QOpenGLWidget::makeCurrent();
    return QOpenGLContext::currentContext() == context();
}

void GlVideoSurface::doneCurrent() {
    QOpenGLWidget::doneCurrent();
}

void* GlVideoSurface::glProcAddress(const char* name) {
    return reinterpret_cast<void*>(context()->getProcAddress(name));
}

void GlVideoSurface::setRenderer(MpvGlRenderer* renderer) {
    renderer_ = renderer;
    update();
}

void GlVideoSurface::giveUp() {
    renderer_ = nullptr;
    panel_->removeEventFilter(this);
    panel_->setVideoDrawnBySurface(false);
    hide();
    panel_->update();
}

QSize GlVideoSurface::devicePixels() const {
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void GlVideoSurface::paintGL() {
    if (renderer_) {
        renderer_->render(defaultFramebufferObject(), devicePixels());
        // The render API leaves a framebuffer of its own bound.
        context()->functions()->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    }
    // Onto the framebuffer itself: a painter on the widget would be taken over by a grab of
    // the panel, and what it draws would end up under the frame.
    QOpenGLPaintDevice target(devicePixels());
    target.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(&target);
    panel_->paintOverSurfaceVideo(painter);
}

bool GlVideoSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_ && event->type() == QEvent::Paint) {
        // The surface covers the whole panel and paints all of it.
        update();
        return true;
    }
    if (watched == panel_ && event->type() == QEvent::Resize)
        setGeometry(panel_->rect());
    return QOpenGLWidget::eventFilter(watched, event);
}
