#include "GlVideoSurface.h"

#include "VideoPanel.h"

#include <QEvent>
#include <QExposeEvent>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QWidget>

GlVideoSurface::GlVideoSurface(VideoPanel* panel)
    : panel_(panel) {
    setSurfaceType(QSurface::OpenGLSurface);
    // Clicks and the keyboard go to the panel and the window beneath, as without the surface.
    setFlag(Qt::WindowTransparentForInput);
    setFlag(Qt::WindowDoesNotAcceptFocus);
    QSurfaceFormat format = requestedFormat();
    // A swap never waits for the screen's refresh on the UI thread; the engine times the
    // frames itself.
    format.setSwapInterval(0);
    setFormat(format);
    context_.setFormat(format);
    context_.create();
    container_ = QWidget::createWindowContainer(this, panel);
    container_->setFocusPolicy(Qt::NoFocus);
    container_->setAttribute(Qt::WA_TransparentForMouseEvents);
    followPanel();
    container_->show();
    panel->setVideoDrawnBySurface([this] { frameDue(); });
    panel->installEventFilter(this);
}

bool GlVideoSurface::makeCurrent() {
    return context_.isValid() && context_.makeCurrent(this);
}

void GlVideoSurface::doneCurrent() {
    context_.doneCurrent();
}

void* GlVideoSurface::glProcAddress(const char* name) {
    return reinterpret_cast<void*>(context_.getProcAddress(name));
}

void GlVideoSurface::setRenderer(GlFrameRenderer* renderer) {
    renderer_ = renderer;
    frameDue();
}

// Soon, not now, once however many frames and changes have come meanwhile: a queued call
// rather than the window's update request, which Qt holds back by a few milliseconds.
void GlVideoSurface::frameDue() {
    if (paintPending_)
        return;
    paintPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            paintPending_ = false;
            paint();
        },
        Qt::QueuedConnection);
}

// The container, and this window with it, go once the device has let go of the surface.
void GlVideoSurface::giveUp() {
    renderer_ = nullptr;
    panel_->removeEventFilter(this);
    panel_->setVideoDrawnBySurface(nullptr);
    container_->hide();
    container_->deleteLater();
    panel_->update();
}

void GlVideoSurface::paint(QImage* painted) {
    // A frame the engine may have queued is the device's to take first, so that the panel
    // knows of it before it shows (a picture waiting for it takes its place); the take paints.
    if (!isExposed() || (renderer_ && renderer_->updatePending()))
        return;
    if (!makeCurrent()) {
        // The context is lost: the device takes the video to the software path.
        if (renderer_)
            renderer_->reportLost();
        return;
    }
    const QSize pixels = (QSizeF(size()) * devicePixelRatio()).toSize();
    const GLuint target = context_.defaultFramebufferObject();
    if (renderer_) {
        renderer_->render(target, pixels);
        // The render API leaves a framebuffer of its own bound.
        context_.functions()->glBindFramebuffer(GL_FRAMEBUFFER, target);
    }
    {
        QOpenGLPaintDevice device(pixels);
        device.setDevicePixelRatio(devicePixelRatio());
        QPainter painter(&device);
        panel_->paintOverSurfaceVideo(painter);
    }
    if (painted) {
        QImage image(pixels, QImage::Format_RGBA8888);
        context_.functions()->glReadPixels(0, 0, pixels.width(), pixels.height(), GL_RGBA,
                                           GL_UNSIGNED_BYTE, image.bits());
        // Bottom row first, as OpenGL keeps it.
        *painted = image.mirrored();
        painted->setDevicePixelRatio(devicePixelRatio());
    }
    context_.swapBuffers(this);
    if (renderer_)
        renderer_->reportSwap();
}

// The panel as far as the screens reach, as the software path bounds its frames: a panel
// larger than them gets no framebuffer larger than they are, and shows the video over that
// part of it.
void GlVideoSurface::followPanel() {
    const QSize bound = panel_->renderSizeFor(panel_->size());
    const QSize points = (QSizeF(bound) / panel_->devicePixelRatioF()).toSize();
    container_->setGeometry(QRect(QPoint(0, 0), panel_->size().boundedTo(points)));
}

QImage GlVideoSurface::grab() {
    QImage painted;
    paint(&painted);
    return painted;
}

bool GlVideoSurface::followsThePanel() const {
    return size() == container_->size();
}

void GlVideoSurface::exposeEvent(QExposeEvent*) {
    if (isExposed())
        frameDue();
}

bool GlVideoSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_ && event->type() == QEvent::Resize)
        followPanel();
    return QWindow::eventFilter(watched, event);
}
