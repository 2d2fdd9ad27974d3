#pragma once

#include "VideoDisplay.h"

#include <QImage>
#include <QRect>
#include <QWidget>
#include <chrono>
#include <functional>

// The video screen: a panel with its face and one-pixel raised bevel, the video drawn into the
// display rectangle, and the insert picture painted over it inside the bevel, stretched.
//
// A flash replaces one whole frame and is never lost: a picture loaded over a running video
// waits for the video's next frame and takes its place; it stays on top until it has been
// painted and the frame after it comes. Over a video that stands still (or none) it shows at
// once. Any repaint at a new size draws a loaded picture again.
class VideoPanel : public QWidget, public VideoDisplay {
    Q_OBJECT
public:
    enum class Layer { Face, Video, Picture };
    using PresentObserver = std::function<void(Layer, std::chrono::steady_clock::time_point)>;

    explicit VideoPanel(QWidget* parent = nullptr);

    // The video layer.
    void presentVideoFrame(const QImage& frame, const QRect& rect, bool newFrame) override;
    void clearVideo() override;
    void setVideoRunning(bool running) override;
    QSize renderSizeFor(QSize size) const override;

    // The picture layer; a null image is an empty picture that draws nothing.
    void showPicture(const QImage& picture);
    bool hasPicture() const { return !picture_.isNull(); }
    Layer topLayer() const;

    // For measurements: told of every finished paint and what it showed on top.
    void setPresentObserver(PresentObserver observer) { presentObserver_ = std::move(observer); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Flash {
        NoPicture,       // nothing loaded, or an empty picture
        WaitingForFrame, // loaded over a running video: shows in place of its next frame
        Shown,           // on top, not painted yet: no frame may cover it
        ShownAndPainted, // on top and seen: the next new frame covers it
        Covered,         // the video is on top; a repaint at a new size brings it back
    };
    enum class FlashEvent {
        PictureLoaded,
        PictureEmptied,
        NewFrame,
        VideoHalted,
        Painted,
        Resized
    };
    void advance(FlashEvent event);

    QRect pictureRect() const { return rect().adjusted(1, 1, -1, -1); }
    QSize devicePixels(QSize size) const;
    const QImage& scaledPicture();

    QImage frame_;
    QRect frameRect_;
    bool videoRunning_ = false;

    QImage picture_;
    QImage scaled_;
    Flash flash_ = Flash::NoPicture;

    PresentObserver presentObserver_;
};
