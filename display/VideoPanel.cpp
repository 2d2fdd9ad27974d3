#include "VideoPanel.h"

#include "MpvRenderer.h"
#include "SharedFrameMemory.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <qdrawutil.h>

VideoPanel::VideoPanel(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    // An expose is flushed from the backing store, which holds no frame put since: paint it.
    presenter_ = ShmPresenter::create(
        this, [this] { update(); }, [this](const ShownOnScreen& s) { shown(s); });
    if (!presenter_) {
        wayland_ = WaylandShmPresenter::create(this);
        feedback_ = PresentationFeedback::create([this](const ShownOnScreen& s) { shown(s); });
    }
    // Each put of a frame or of the panel to the compositor is asked about, as Qt's paints are.
    if (wayland_ && feedback_)
        wayland_->onCommit([this](wl_surface* surface) {
            const std::optional<std::uint32_t> serial = feedback_->askAboutNextCommit(surface);
            if (serial)
                presented_.push_back({*serial, committing_});
            committingAsked_ = serial.has_value();
        });
    paintsWithFrames_ = QGuiApplication::platformName() == QLatin1String("wayland");
    heldPaintDue_.setSingleShot(true);
    connect(&heldPaintDue_, &QTimer::timeout, this, [this] { sendHeldWindowPaint(); });
    frameOverdue_.setSingleShot(true);
    connect(&frameOverdue_, &QTimer::timeout, this, [this] {
        if (flash_ == Flash::WaitingForFrame) {
            advance(FlashEvent::NoFrameComing);
            paintAgain();
        }
    });
}

// Every change of what is on top goes through here.
void VideoPanel::advance(FlashEvent event) {
    switch (event) {
    case FlashEvent::PictureLoaded:
        if (const std::optional<Clock::time_point> until = frameToWaitFor()) {
            flash_ = Flash::WaitingForFrame;
            frameOverdue_.start(std::chrono::ceil<std::chrono::milliseconds>(*until - now_()));
        } else {
            flash_ = Flash::Shown;
        }
        break;
    case FlashEvent::PictureEmptied:
        flash_ = Flash::NoPicture;
        break;
    case FlashEvent::NewFrame:
        if (flash_ == Flash::WaitingForFrame)
            flash_ = Flash::Shown; // the picture takes this frame's place
        // A picture on its way to the screen is seen at its refresh: this frame follows it.
        else if (flash_ == Flash::ShownAndPainted || (flash_ == Flash::Shown && pictureOnItsWay()))
            flash_ = Flash::Covered;
        break;
    case FlashEvent::NoFrameComing:
        // No frame will come to take the place of: show the picture now.
        if (flash_ == Flash::WaitingForFrame)
            flash_ = Flash::Shown;
        break;
    case FlashEvent::Painted:
        if (flash_ == Flash::Shown)
            flash_ = Flash::ShownAndPainted;
        break;
    case FlashEvent::Resized:
        if (flash_ == Flash::Covered)
            flash_ = Flash::ShownAndPainted;
        break;
    }
}

// The frame a picture loaded now waits for, and by when it must have come: the running video's
// next frame, when it is due within a tick from now. One due later is not waited for (a still,
// a slideshow: the picture shows on its tick), nor one overdue by more than a tick (the
// video's frames have stopped while its sound goes on). A video that has just started gives
// its first frames as the engine's playback gets going, a still its one: until two of them
// tell its timing, the picture waits for the next, rather than standing over the frame before
// it for as long as the start takes.
std::optional<VideoPanel::Clock::time_point> VideoPanel::frameToWaitFor() const {
    if (tick_.count() <= 0 || !videoRunning_ || !showsVideo())
        return std::nullopt;
    if (gapsKnown_ == 0) {
        const Clock::time_point until = runningSince_ + kFirstFramesWithin;
        return until > now_() ? std::optional(until) : std::nullopt;
    }
    // The shortest recent gap, so that jitter leans towards waiting: a frame due within the
    // tick is not missed.
    const Clock::duration gap =
        *std::min_element(gaps_.begin(), gaps_.begin() + std::min(gapsKnown_, kGapsKept));
    const Clock::time_point due = *lastFrameAt_ + gap;
    const Clock::time_point now = now_();
    if (due > now + tick_ || due + tick_ <= now)
        return std::nullopt;
    return due + tick_;
}

void VideoPanel::noteNewFrame() {
    const Clock::time_point now = now_();
    if (lastFrameAt_)
        gaps_[gapsKnown_++ % kGapsKept] = now - *lastFrameAt_;
    lastFrameAt_ = now;
}

void VideoPanel::forgetFrameTimes() {
    lastFrameAt_.reset();
    gapsKnown_ = 0;
}

VideoPanel::Layer VideoPanel::topLayer() const {
    if (flash_ == Flash::Shown || flash_ == Flash::ShownAndPainted)
        return Layer::Picture;
    return showsVideo() ? Layer::Video : Layer::Face;
}

void VideoPanel::presentVideoFrame(const QImage& frame, const QRect& rect, bool newFrame) {
    holdWindowPaintsForFrames();
    const bool hadVideo = showsVideo();
    frame_ = frame;
    frameRect_ = rect;
    if (newFrame && videoRunning_)
        noteNewFrame();
    // An opened video's first frame is new to the panel, however the engine drew it: a picture
    // left over the face gives way to it rather than standing over the video until it plays.
    if (newFrame || (!hadVideo && showsVideo()))
        advance(FlashEvent::NewFrame);
    // On Wayland a frame drawn again goes as it is too, rather than through a copy.
    if (!((newFrame || wayland_) && putOnScreen()))
        paintAgain();
    // The window's paint held for this frame goes with it.
    if (newFrame)
        releaseWindowPaint();
}

// The running video's next frame, when it is due soon: within two ticks from now, so that a
// video a little slower than the tick (24 fps) counts too, or overdue by less than a tick.
std::optional<VideoPanel::Clock::time_point> VideoPanel::nextFrameDue() const {
    if (tick_.count() <= 0 || !videoRunning_ || !lastFrameAt_ || gapsKnown_ == 0)
        return std::nullopt;
    const Clock::duration gap =
        *std::min_element(gaps_.begin(), gaps_.begin() + std::min(gapsKnown_, kGapsKept));
    const Clock::time_point due = *lastFrameAt_ + gap;
    const Clock::time_point now = now_();
    if (due + tick_ <= now || due > now + 2 * tick_)
        return std::nullopt;
    return due;
}

void VideoPanel::holdWindowPaintsForFrames() {
    QWidget* top = window();
    if (!paintsWithFrames_ || top == heldWindow_ || top == this)
        return;
    if (heldWindow_)
        heldWindow_->removeEventFilter(this);
    heldWindow_ = top;
    heldWindow_->installEventFilter(this);
}

// The window's request to paint what changed comes to its top-level widget.
bool VideoPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != heldWindow_ || event->type() != QEvent::UpdateRequest)
        return QWidget::eventFilter(watched, event);
    // A paint of the window with the panel in it (or with a surface over the panel, which
    // paints with the window) goes at once; one of the other widgets alone waits for the frame.
    if (dirty_ || releasing_ || surfaceRepaint_) {
        dirty_ = false;
    } else {
        if (heldPaintDue_.isActive())
            return true;
        if (const std::optional<Clock::time_point> due = nextFrameDue()) {
            // Not past a tick after the frame was due: a frame that does not come holds nothing.
            heldPaintDue_.start(
                std::chrono::ceil<std::chrono::milliseconds>(*due + tick_ - now_()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The window's paint, held, asked for again: Qt's own request was taken.
void VideoPanel::releaseWindowPaint() {
    if (!heldPaintDue_.isActive())
        return;
    heldPaintDue_.stop();
    sendHeldWindowPaint();
}

void VideoPanel::sendHeldWindowPaint() {
    releasing_ = true;
    QEvent paint(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(heldWindow_, &paint);
    releasing_ = false;
}

// A new frame over the whole panel at its device pixels, with the video on top, is put on the
// panel's window as it is. At a fractional scale the window's pixels may round otherwise than
// the frame's: painted, as is any other.
bool VideoPanel::putOnScreen(std::uint64_t notBeforeMsc) {
    if (wayland_)
        return putOnWayland();
    const qreal ratio = devicePixelRatioF();
    if (!presenter_ || topLayer() != Layer::Video || frame_.isNull() || frameRect_ != rect() ||
        ratio != std::floor(ratio) || frame_.size() != devicePixels(rect().size()))
        return false;
    // Presented for the next refresh, it could take the picture's and the server would drop
    // the picture: it follows once the picture's refresh is known.
    if (presenter_->presentsAtRefresh() && pictureOnItsWay()) {
        frameAfterPicture_ = true;
        return true;
    }
    if (!presented(presenter_->put(frame_, notBeforeMsc), Layer::Video))
        return false;
    if (presenter_->presentsAtRefresh())
        return true;
    tellShownLater(Layer::Video);
    return true;
}

// On Wayland the compositor scales what it is given to the panel's place: a new frame rendered
// for the whole panel goes as it is, at any scale.
bool VideoPanel::frameCoversThePanel() const {
    return !frame_.isNull() && frameRect_ == rect() &&
           frame_.size() == renderSizeFor(rect().size());
}

bool VideoPanel::putOnWayland() {
    committing_ = Layer::Video;
    committingAsked_ = false;
    if (topLayer() != Layer::Video || !frameCoversThePanel() || !wayland_->put(frame_))
        return false;
    if (!committingAsked_)
        tellShownLater(Layer::Video);
    return true;
}

// Anything else the panel shows, on Wayland: drawn as the panel paints it into a buffer the
// compositor reads, and put over what Qt paints. A panel larger than the screens is left to
// Qt, as is one whose buffers are all with the compositor: the surface gives way to Qt's paint.
bool VideoPanel::presentOnWayland(Layer top, WaylandShmPresenter::Commit commit) {
    // Until a frame has gone to the compositor, what Qt paints is what shows.
    if (!wayland_ || !wayland_->showing())
        return false;
    committing_ = top;
    committingAsked_ = false;
    // The video on top over the whole panel is its frame as it is: no canvas, no copy.
    if (top == Layer::Video && frameCoversThePanel() && wayland_->put(frame_, commit))
        return true;
    const QSize size = devicePixels(rect().size());
    QImage* canvas = size.isEmpty() || size != renderSizeFor(rect().size())
                         ? nullptr
                         : wayland_->canvas(size, devicePixelRatioF());
    if (canvas) {
        {
            QPainter painter(canvas);
            drawPanel(painter, top);
        }
        if (wayland_->put(*canvas, commit))
            return true;
    }
    wayland_->hide();
    return false;
}

// Put on Wayland, seen as painted; told from the event loop, as a paint would be: after everyone
// told of the frame.
void VideoPanel::shownOnWayland(Layer top) {
    // The compositor tells when it showed it.
    if (committingAsked_)
        return;
    if (top == Layer::Picture && pictureRect().isValid())
        advance(FlashEvent::Painted);
    tellShownLater(top);
}

// Told from the event loop, as a paint would be: after everyone told of the frame.
void VideoPanel::tellShownLater(Layer top) {
    QMetaObject::invokeMethod(
        this,
        [this, top] {
            if (presentObserver_)
                presentObserver_(top, std::chrono::steady_clock::now());
        },
        Qt::QueuedConnection);
}

bool VideoPanel::presented(std::optional<std::uint32_t> serial, Layer top) {
    if (serial && presenter_->presentsAtRefresh())
        presented_.push_back({*serial, top});
    return serial.has_value();
}

// Frames presented at the refresh would cover a picture painted into Qt's backing store at
// once: the picture is presented after them, the panel as it paints it.
bool VideoPanel::presentPicture() {
    const qreal ratio = devicePixelRatioF();
    if (!presenter_ || !presenter_->presentsAtRefresh() || topLayer() != Layer::Picture ||
        ratio != std::floor(ratio))
        return false;
    const QSize size = devicePixels(rect().size());
    // One on its way at this size shows the same; presenting it again would keep it on screen
    // for one more refresh, over the frame that follows.
    if (pictureOnItsWay() && presentedPictureSize_ == size)
        return true;
    QImage* free = SharedFrameMemory::freeImage(pictureFrames_, size,
                                                MpvRenderer::stride(size.width()), ratio);
    if (!free)
        return false;
    {
        QPainter painter(free);
        drawPanel(painter, Layer::Picture);
    }
    presentedPictureSize_ = size;
    return presented(presenter_->put(*free), Layer::Picture);
}

bool VideoPanel::pictureOnItsWay() const {
    return std::any_of(presented_.begin(), presented_.end(),
                       [](const Presentation& p) { return p.top == Layer::Picture; });
}

// The server is done with a presentation (the X server: and with every one before it that had
// not been told).
void VideoPanel::shown(const ShownOnScreen& shown) {
    const auto last = std::find_if(presented_.begin(), presented_.end(),
                                   [&](const Presentation& p) { return p.serial == shown.serial; });
    if (last == presented_.end())
        return;
    const Layer top = last->top;
    // The X server tells of its presentations in order; a compositor tells of each surface's
    // commits as it shows them, another surface's earlier one perhaps later.
    if (presenter_)
        presented_.erase(presented_.begin(), last + 1);
    else
        presented_.erase(last);
    if (shown.seen) {
        if (top == Layer::Picture)
            advance(FlashEvent::Painted);
        // UST is CLOCK_MONOTONIC, steady_clock's clock on Linux.
        const Clock::time_point at{std::chrono::microseconds(shown.ust)};
        if (presentObserver_)
            presentObserver_(top, at);
        if (shownObserver_)
            shownObserver_(top, shown.msc, at);
    }
    // The frame that came while the picture was on its way, from the refresh after it.
    if (frameAfterPicture_ && !pictureOnItsWay()) {
        frameAfterPicture_ = false;
        if (!putOnScreen(shown.msc + 1))
            paintAgain();
    }
}

void VideoPanel::clearVideo() {
    frame_ = QImage();
    frameRect_ = QRect();
    paintAgain();
}

void VideoPanel::setVideoRunning(bool running) {
    // A pause, a seek or a new file is no gap between frames.
    if (running != videoRunning_) {
        forgetFrameTimes();
        runningSince_ = now_();
    }
    videoRunning_ = running;
    if (!running && flash_ == Flash::WaitingForFrame) {
        advance(FlashEvent::NoFrameComing);
        paintAgain();
    }
}

void VideoPanel::showPicture(const QImage& picture, const QImage& scaled) {
    const Layer before = topLayer();
    picture_ = picture;
    scaled_ = scaled;
    if (picture_.isNull()) {
        advance(FlashEvent::PictureEmptied);
    } else {
        // Scaled now at the latest, so that the paint that shows it is not delayed.
        scaledPicture();
        advance(FlashEvent::PictureLoaded);
    }
    // A picture waiting for its frame is painted in that frame's place; painting now would
    // only show the frame on screen again, which a compositor shows as a frame of its own.
    if (flash_ != Flash::WaitingForFrame || before != Layer::Video)
        paintAgain();
}

VideoPanel::PictureScale VideoPanel::pictureScale() const {
    return {renderSizeFor(pictureRect().size()), devicePixelRatioF()};
}

QImage VideoPanel::scalePicture(const QImage& picture, PictureScale scale) {
    QImage scaled = picture.scaled(scale.size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    scaled.setDevicePixelRatio(scale.ratio);
    return scaled;
}

QSize VideoPanel::devicePixels(QSize size) const {
    return (QSizeF(size) * devicePixelRatioF()).toSize();
}

QSize VideoPanel::renderSizeFor(QSize size) const {
    // A panel larger than every screen shows no more than the screens hold.
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize pixels = devicePixels(size);
    if (!shown)
        return pixels;
    return pixels.boundedTo((QSizeF(shown->virtualSize()) * shown->devicePixelRatio()).toSize());
}

// At device pixels, so a screen scaled 2x shows twice the picture's detail.
const QImage& VideoPanel::scaledPicture() {
    // A panel larger than every screen gets no more of the picture than the screens hold, as
    // with the video: scaled to the whole panel at each reload, a window of 20000 x 20000 spent
    // seconds at it and stopped answering.
    const PictureScale scale = pictureScale();
    if (scaled_.size() != scale.size || scaled_.devicePixelRatio() != scale.ratio)
        scaled_ = scalePicture(picture_, scale);
    return scaled_;
}

// Copied as it is at the panel's device pixels; bounded by the screens, stretched over the
// rectangle. At a fractional scale the bevel's inner edge falls inside a device pixel: the copy
// starts at the nearest whole one, where the raster engine puts it anyway. Half-way, OpenGL
// samples each device pixel on the edge between two of the picture's, and its rounding there
// changes from one tile of the screen to the next (llvmpipe's): lines doubled or lost.
void VideoPanel::drawPicture(QPainter& painter) {
    const QImage& picture = scaledPicture();
    const qreal ratio = devicePixelRatioF();
    if (picture.size() == devicePixels(pictureRect().size()))
        painter.drawImage(QPointF((QPointF(pictureRect().topLeft()) * ratio).toPoint()) / ratio,
                          picture);
    else
        painter.drawImage(QRectF(pictureRect()), picture);
}

void VideoPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    dirty_ = true;
    if (event->oldSize().isValid() && event->oldSize() != event->size())
        advance(FlashEvent::Resized);
}

void VideoPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (surfaceRepaint_) {
        // Only where the surface does not reach, on a panel larger than the screens.
        painter.fillRect(rect(), palette().color(QPalette::Button));
        return;
    }
    const Layer top = topLayer();
    drawPanel(painter, top);
    // Shown over this paint, with the window's commit that follows it (a resize's): what the
    // surface over the panel shows is what is seen, and the compositor tells of that commit
    // where it was asked, not of Qt's paint beneath.
    const bool put = presentOnWayland(top, WaylandShmPresenter::Commit::WithWindow);
    if (put && committingAsked_)
        return;
    finishPaint(top, !put);
}

void VideoPanel::drawPanel(QPainter& painter, Layer top) {
    if (frame_.isNull() || !frameRect_.contains(rect()))
        drawFace(painter);
    // A frame of the rectangle's own size is copied as it is; one rendered at device pixels,
    // or bounded by the screens, is drawn over the whole rectangle.
    if (!frame_.isNull() && frame_.size() == frameRect_.size())
        painter.drawImage(frameRect_.topLeft(), frame_);
    else if (!frame_.isNull())
        painter.drawImage(QRectF(frameRect_), frame_);
    if (top == Layer::Picture && pictureRect().isValid())
        drawPicture(painter);
}

void VideoPanel::paintOverSurfaceVideo(QPainter& painter) {
    const Layer top = topLayer();
    if (!showsVideo())
        drawFace(painter);
    if (top == Layer::Picture && pictureRect().isValid())
        drawPicture(painter);
    finishPaint(top);
}

void VideoPanel::drawFace(QPainter& painter) {
    painter.fillRect(rect(), palette().color(QPalette::Button));
    qDrawShadePanel(&painter, rect(), palette(), false, 1);
}

// The picture seen when it was on top, then the observer told what showed; where the compositor
// tells when the paint reached the screen, both once it does.
void VideoPanel::finishPaint(Layer top, bool onScreen) {
    if (onScreen && feedback_) {
        const std::optional<std::uint32_t> serial =
            feedback_->askAboutNextCommit(window()->windowHandle());
        if (serial) {
            presented_.push_back({*serial, top});
            return;
        }
    }
    if (top == Layer::Picture && pictureRect().isValid())
        advance(FlashEvent::Painted);
    if (presentObserver_)
        presentObserver_(top, std::chrono::steady_clock::now());
}
