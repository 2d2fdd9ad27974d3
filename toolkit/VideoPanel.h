#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <chrono>
#include <functional>

// The video screen: a panel with its face and one-pixel raised bevel, the video drawn into the
// display rectangle, and the insert picture painted over it inside the bevel, stretched.
//
// Which of the two is on top: a new video frame covers the picture; a new picture or any
// repaint of the panel (a resize) puts the picture back on top. While the video is running a
// new picture takes the place of the video's next frame and stays until the frame after it, so
// every flash is on screen for one whole frame interval; it is never lost before it was shown.
class VideoPanel : public QWidget {
    Q_OBJECT
public:
    enum class Layer { Face, Video, Picture };
    using PresentObserver = std::function<void(Layer, std::chrono::steady_clock::time_point)>;

    explicit VideoPanel(QWidget* parent = nullptr);

    // The video layer.
    void presentVideoFrame(const QImage& frame, const QRect& rect, bool newFrame);
    void clearVideo();
    void setVideoRunning(bool running);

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
    QRect pictureRect() const { return rect().adjusted(1, 1, -1, -1); }
    const QImage& scaledPicture();

    QImage frame_;
    QRect frameRect_;
    bool videoRunning_ = false;

    QImage picture_;
    QImage scaled_;
    bool pictureOnTop_ = false;
    bool flashWaitsForFrame_ = false;
    bool flashPainted_ = true;

    PresentObserver presentObserver_;
};
