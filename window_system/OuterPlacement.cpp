#include "OuterPlacement.h"

#include "WindowFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <utility>

OuterPlacement::OuterPlacement(QWidget& window, QSize designedOuter, std::function<void()> relayout)
    : window_(window)
    , designedOuter_(designedOuter)
    , relayout_(std::move(relayout)) {}

void OuterPlacement::shown() {
    if (shownBefore_)
        return;
    shownBefore_ = true;
    placeAtFirstShowing();
    // Run once the window is on the screen, where a frame Qt draws itself is known.
    QMetaObject::invokeMethod(
        &window_, [this] { takeTheFrameItHasNow(); }, Qt::QueuedConnection);
}

void OuterPlacement::nativeEvent(const QByteArray& eventType, const void* message) {
    // Queued: Qt reads the frame anew once it has handled the event itself.
    if (tellsOfANewFrame(eventType, message))
        QMetaObject::invokeMethod(
            &window_, [this] { takeTheFrameItHasNow(); }, Qt::QueuedConnection);
}

void OuterPlacement::placeAtFirstShowing() {
    frame_ = frameMarginsBeforeMapping(&window_);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize desktop = screen ? screen->virtualSize() : QSize();
    const QPoint corner(std::max(0, (desktop.width() - designedOuter_.width()) / 2),
                        std::max(0, (desktop.height() - designedOuter_.height()) / 2));
    designedPlace_ = QRect(corner, designedOuter_);
    frameSeenSinceShown_ = false;
    // Placed by the client area, which the window manager frames where it stands.
    window_.setGeometry(designedPlace_.marginsRemoved(frame_));
}

void OuterPlacement::takeTheFrameItHasNow() {
    const std::optional<QMargins> frame = frameMarginsNow(&window_);
    if (!frame)
        return;
    const bool firstShowing = !frameSeenSinceShown_;
    frameSeenSinceShown_ = true;
    if (*frame == frame_)
        return;
    const QSize designed = designedPlace_.size();
    const bool designedBefore = window_.size().grownBy(frame_) == designed;
    frame_ = *frame;
    if (window_.windowState() == Qt::WindowNoState) {
        if (firstShowing)
            window_.setGeometry(designedPlace_.marginsRemoved(frame_));
        else if (designedBefore)
            window_.resize(designed.shrunkBy(frame_));
    }
    // The layout follows the outer size either way, maximised too.
    relayout_();
}

QSize OuterPlacement::outerSize() const {
    return window_.size().grownBy(frame_);
}
