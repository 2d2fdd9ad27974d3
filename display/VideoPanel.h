#pragma once

#include "PresentationFeedback.h"
#include "ShmPresenter.h"
#include "VideoDisplay.h"
#include "WaylandShmPresenter.h"

#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

// The video screen: a panel with its face and one-pixel raised bevel, the video drawn into the
// display rectangle, and the insert picture painted over it inside the bevel, stretched.
//
// A flash is never lost. A picture loaded over a running video whose next frame is due within
// one tick of the reload's timer waits for that frame and takes its place, for exactly that
// frame. A video that has just started gives its first frames as its playback gets going: a
// picture loaded before they tell its timing waits for the next. Over a video with no frame due by
// then (a still, a slideshow, frames that have stopped), over a paused one or none, it shows at
// once; either way it stays on top until it has been painted and the video's next frame comes. Any
// repaint at a new size draws a loaded picture again.
//
// On X11 a new frame with the video on top goes from the renderer's shared memory straight to
// the panel's own window, without a copy into Qt's backing store; the backing store is painted
// as before for everything else (a resize, an expose, grab()). Where the server presents frames
// at the screen's refresh, the picture on top is presented the same way, after the frame it
// follows, and it counts as seen once the screen showed it.
//
// On Wayland the frames go from the same memory to the compositor, on a surface of their own
// over the panel (WaylandShmPresenter.h); while it shows, the rest the panel shows is drawn as
// its paint draws it into a buffer of the same kind and put there too. Where Qt's path paints
// instead and the compositor gives presentation feedback, a paint of Qt's counts as seen once
// the compositor showed it. While the video runs, the window's other widgets are painted with
// its next frame.
class VideoPanel : public QWidget, public VideoDisplay {
    Q_OBJECT
public:
    enum class Layer { Face, Video, Picture };
    using Clock = std::chrono::steady_clock;
    using PresentObserver = std::function<void(Layer, Clock::time_point)>;

    explicit VideoPanel(QWidget* parent = nullptr);

    // The video layer.
    void presentVideoFrame(const QImage& frame, const QRect& rect, bool newFrame) override;
    void clearVideo() override;
    void setVideoRunning(bool running) override;
    QSize renderSizeFor(QSize size) const override;

    // The picture layer; a null image is an empty picture that draws nothing. A picture
    // already scaled to pictureScale() is shown as it is; otherwise it is scaled here.
    void showPicture(const QImage& picture, const QImage& scaled = QImage());
    // The device pixels and ratio a picture is drawn at on the panel as it is now; the scaling
    // is safe on any thread.
    struct PictureScale {
        QSize size;
        qreal ratio = 1.0;
    };
    PictureScale pictureScale() const;
    static QImage scalePicture(const QImage& picture, PictureScale scale);
    bool hasPicture() const { return !picture_.isNull(); }
    Layer topLayer() const;
    // The period of the timer that reloads the picture: the longest a picture waits for a
    // frame to take the place of. Without one it never waits.
    void setReloadTick(std::chrono::milliseconds tick) { tick_ = tick; }

    // For tests: the clock the frames' times are read from.
    void setClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

    // For measurements: told of every finished paint and what it showed on top; of what was
    // presented at a refresh, when the screen showed it.
    void setPresentObserver(PresentObserver observer) { presentObserver_ = std::move(observer); }
    // For measurements: told of what the screen showed from a refresh, its count (MSC) and
    // time; only where frames are presented at the refresh.
    using ShownObserver = std::function<void(Layer, std::uint64_t msc, Clock::time_point at)>;
    void setShownObserver(ShownObserver observer) { shownObserver_ = std::move(observer); }

    // On the OpenGL path a surface over the panel draws the video itself: its frames come
    // without an image, the panel asks the surface for its repaints, and the surface paints
    // the rest through paintOverSurfaceVideo. Null gives the panel back to its own paint.
    void setVideoDrawnBySurface(std::function<void()> repaint) {
        surfaceRepaint_ = std::move(repaint);
    }
    bool videoDrawnBySurface() const { return bool(surfaceRepaint_); }
    // In the surface's pass, once it has drawn the video over the whole panel (or has none):
    // what the panel's own paint draws besides the frame, as that paint draws and tells it.
    void paintOverSurfaceVideo(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Flash {
        NoPicture,       // nothing loaded, or an empty picture
        WaitingForFrame, // loaded with a frame due within a tick: shows in its place
        Shown,           // on top, not painted yet: no frame may cover it
        ShownAndPainted, // on top and seen: the next new frame covers it
        Covered,         // the video is on top; a repaint at a new size brings it back
    };
    enum class FlashEvent {
        PictureLoaded,
        PictureEmptied,
        NewFrame,
        NoFrameComing, // the video stopped, or the frame waited for is a tick overdue
        Painted,       // painted, or its presentation shown
        Resized
    };
    void advance(FlashEvent event);
    void noteNewFrame();
    void forgetFrameTimes();
    std::optional<Clock::time_point> frameToWaitFor() const;

    bool showsVideo() const {
        return !frame_.isNull() || (surfaceRepaint_ && frameRect_.isValid());
    }
    // What is on top changed: painted again by the panel or by the surface over it.
    void paintAgain() {
        if (surfaceRepaint_) {
            surfaceRepaint_();
        } else if (wayland_ && presentOnWayland(topLayer(), WaylandShmPresenter::Commit::Now)) {
            shownOnWayland(topLayer());
        } else if (!presentPicture()) {
            dirty_ = true;
            update();
        }
    }
    std::optional<Clock::time_point> nextFrameDue() const;
    void holdWindowPaintsForFrames();
    void releaseWindowPaint();
    void sendHeldWindowPaint();
    QRect pictureRect() const { return rect().adjusted(1, 1, -1, -1); }
    QSize devicePixels(QSize size) const;
    bool putOnScreen(std::uint64_t notBeforeMsc = 0);
    bool frameCoversThePanel() const;
    bool putOnWayland();
    bool presentOnWayland(Layer top, WaylandShmPresenter::Commit commit);
    void shownOnWayland(Layer top);
    void tellShownLater(Layer top);
    bool presentPicture();
    // Whether it was presented; one that waits for the refresh is noted until shown.
    bool presented(std::optional<std::uint32_t> serial, Layer top);
    bool pictureOnItsWay() const;
    void shown(const ShownOnScreen& shown);
    const QImage& scaledPicture();
    void drawPicture(QPainter& painter);
    // The panel's face: its colour inside a raised bevel, where no video covers it.
    void drawFace(QPainter& painter);
    // The face, the frame and what is on top, as the panel shows them.
    void drawPanel(QPainter& painter, Layer top);
    // `onScreen` asks the compositor when the paint's commit reaches the screen.
    void finishPaint(Layer top, bool onScreen = false);

    QImage frame_;
    QRect frameRect_;
    std::function<void()> surfaceRepaint_;
    bool videoRunning_ = false;

    // When the running video's last frame came, and the latest gaps between its frames: the
    // video's frame timing as shown, which tells when its next frame is due.
    static constexpr std::size_t kGapsKept = 8;
    std::optional<Clock::time_point> lastFrameAt_;
    std::array<Clock::duration, kGapsKept> gaps_{};
    std::size_t gapsKnown_ = 0;
    std::chrono::milliseconds tick_{0};
    // Since when the video runs, and how long its first frames may take from then: an engine's
    // start on a busy machine, short of the second between two reloads, so that a flash never
    // waits into the next one.
    Clock::time_point runningSince_{};
    static constexpr std::chrono::milliseconds kFirstFramesWithin{800};
    std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
    // Ends a wait for a frame that does not come.
    QTimer frameOverdue_;

    QImage picture_;
    QImage scaled_;
    Flash flash_ = Flash::NoPicture;

    PresentObserver presentObserver_;
    ShownObserver shownObserver_;
    std::unique_ptr<ShmPresenter> presenter_;
    std::unique_ptr<WaylandShmPresenter> wayland_;
    std::unique_ptr<PresentationFeedback> feedback_;
    // What the put on its way to the compositor shows, and whether its commit was asked about.
    Layer committing_ = Layer::Face;
    bool committingAsked_ = false;
    // On Wayland every paint of the window is a commit of its own, which a compositor that
    // repaints when asked shows at a time of its own: while the video runs, the window's other
    // widgets are painted with its next frame, not between two frames; the timer runs while a
    // window paint is held.
    bool paintsWithFrames_ = false;
    QWidget* heldWindow_ = nullptr;
    bool releasing_ = false;
    // The panel itself is to be painted: the window's paint is not held.
    bool dirty_ = false;
    QTimer heldPaintDue_;
    // Presented and not shown yet, oldest first.
    struct Presentation {
        std::uint32_t serial;
        Layer top;
    };
    std::deque<Presentation> presented_;
    // A new frame waits for the picture's refresh to be known.
    bool frameAfterPicture_ = false;
    // The panel with the picture on top, drawn for presenting, in turn, and the size of the
    // one presented last.
    std::array<QImage, 2> pictureFrames_;
    QSize presentedPictureSize_;
};
