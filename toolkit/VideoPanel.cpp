/*
 * Draws the panel's face, the latest video frame and the loaded picture in one widget, and settles
 * which layer is on top. Three flags carry that from the calls to the paint: the picture waits for
 * a frame, lies on top, or has been painted. Loading, new frames, a halted video and resizing move
 * the flags and schedule a repaint; paintEvent marks the picture painted, which lets the next new
 * frame cover it.
 */
#include "VideoPanel.h"

#include <QPainter>
#include <QResizeEvent>
#include <qdrawutil.h>

VideoPanel::VideoPanel(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

VideoPanel::Layer VideoPanel::topLayer() const {
    if (pictureOnTop_ && hasPicture())
        return Layer::Picture;
    return frame_.isNull() ? Layer::Face : Layer::Video;
}

// With newFrame false the image and its place are replaced, but the picture's turn does not move
// on.
void VideoPanel::presentVideoFrame(const QImage& frame, const QRect& rect, bool newFrame) {
    frame_ = frame;
    frameRect_ = rect;
    if (newFrame) {
        if (flashWaitsForFrame_) {
            // The picture takes this frame's place.
            flashWaitsForFrame_ = false;
            pictureOnTop_ = true;
            flashPainted_ = false;
        } else if (flashPainted_) {
            // Reached only after a paint has shown the picture. Two frames that arrive before that
            // paint leave it on top, since update() merely schedules painting.
            pictureOnTop_ = false;
        }
    }
    update();
}

void VideoPanel::clearVideo() {
    frame_ = QImage();
    frameRect_ = QRect();
    update();
}

void VideoPanel::setVideoRunning(bool running) {
    videoRunning_ = running;
    if (!running && flashWaitsForFrame_) {
        // No frame will come to take the place of: show the picture now.
        flashWaitsForFrame_ = false;
        pictureOnTop_ = true;
        flashPainted_ = false;
        update();
    }
}

void VideoPanel::showPicture(const QImage& picture) {
    picture_ = picture;
    scaled_ = QImage();
    // Scaled now, on the reload's tick, so that the paint that shows it is not delayed.
    if (!picture_.isNull())
        scaledPicture();
    if (picture_.isNull()) {
        pictureOnTop_ = false;
        flashWaitsForFrame_ = false;
        flashPainted_ = true;
    } else if (videoRunning_ && !frame_.isNull()) {
        flashWaitsForFrame_ = true;
    } else {
        pictureOnTop_ = true;
        flashPainted_ = false;
    }
    update();
}

const QImage& VideoPanel::scaledPicture() {
    const QSize size = pictureRect().size();
    // The cache is checked by size alone, so showPicture must empty it for each new picture. A 102
    // by 82 panel gives a 100 by 80 copy.
    if (scaled_.size() != size)
        scaled_ = picture_.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return scaled_;
}

void VideoPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A repaint of the panel at a new size draws the picture again.
    if (hasPicture() && event->oldSize().isValid() && event->oldSize() != event->size())
        pictureOnTop_ = true;
}

void VideoPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Layer top = topLayer();
    // WA_OpaquePaintEvent stops Qt from clearing the background, so whatever the frame leaves
    // uncovered has to be filled here.
    if (frame_.isNull() || !frameRect_.contains(rect())) {
        painter.fillRect(rect(), palette().color(QPalette::Button));
        qDrawShadePanel(&painter, rect(), palette(), false, 1);
    }
    if (!frame_.isNull())
        painter.drawImage(frameRect_.topLeft(), frame_);
    if (top == Layer::Picture && pictureRect().isValid()) {
        painter.drawImage(pictureRect().topLeft(), scaledPicture());
        flashPainted_ = true;
    }
    if (presentObserver_)
        presentObserver_(top, std::chrono::steady_clock::now());
}
