#include "TScrollBar.h"

#include "HandlerBoundary.h"
#include "PressInProgress.h"
#include "TScrollBarAccessible.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QStylePainter>
#include <algorithm>
#include <optional>
#include <utility>

namespace {

std::optional<TScrollCode> codeForKey(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        return TScrollCode::scLineUp;
    case Qt::Key_Right:
    case Qt::Key_Down:
        return TScrollCode::scLineDown;
    case Qt::Key_PageUp:
        return TScrollCode::scPageUp;
    case Qt::Key_PageDown:
        return TScrollCode::scPageDown;
    case Qt::Key_Home:
        return TScrollCode::scTop;
    case Qt::Key_End:
        return TScrollCode::scBottom;
    default:
        return std::nullopt;
    }
}

} // namespace

TScrollBar::TScrollBar(QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent) {
    TScrollBarAccessible::install();
    setRange(0, 100);
    // No page size: the thumb keeps the style's smallest length.
    setPageStep(0);
    setFocusPolicy(Qt::StrongFocus);
    // The left arrow must always lead towards Min.
    setLayoutDirection(Qt::LeftToRight);
    connect(this, &QAbstractSlider::actionTriggered, this, &TScrollBar::onActionTriggered);
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        if (mouseAction_)
            notify(TScrollCode::scPosition, sliderPosition());
    });
}

TScrollBar::~TScrollBar() {
    endPress(this);
}

void TScrollBar::setPosition(int position) {
    position = std::clamp(position, minimum(), maximum());
    if (position == value())
        return;
    // Qt moves the thumb with the value; a dragged one goes back under the pointer, so that
    // the release reports where the user let it go, not what the last tick set. Without
    // tracking, that move is no action and notifies nothing.
    const bool dragged = mouseAction_ && isSliderDown();
    const int thumb = sliderPosition();
    setValue(position);
    if (dragged) {
        setTracking(false);
        setSliderPosition(thumb);
        setTracking(true);
    }
    repaint();
}

void TScrollBar::scrollTo(int position) {
    if (handlerWaits()) {
        deliverOrHold(this, [this, position] { scrollTo(position); });
        return;
    }
    // An error ends the action there, as it ends a drag.
    if (notify(TScrollCode::scPosition, position))
        scroll(TScrollCode::scEndScroll);
}

void TScrollBar::mousePressEvent(QMouseEvent* event) {
    // Only a plain left press scrolls: Qt's middle-click jump would move the thumb on its own.
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QStyle::SubControl hit = style()->hitTestComplexControl(
        QStyle::CC_ScrollBar, &option, event->position().toPoint(), this);
    constexpr int scrolling = QStyle::SC_ScrollBarSubLine | QStyle::SC_ScrollBarAddLine |
                              QStyle::SC_ScrollBarSubPage | QStyle::SC_ScrollBarAddPage |
                              QStyle::SC_ScrollBarSlider;
    mouseAction_ = minimum() < maximum() && (hit & scrolling) != 0;
    pressedPart_ = hit;
    pointer_ = event->position().toPoint();
    holdPress();
    // Qt's press notifies the first step at once and starts the repeat or the drag.
    QScrollBar::mousePressEvent(event);
}

void TScrollBar::mouseMoveEvent(QMouseEvent* event) {
    pointer_ = event->position().toPoint();
    // The moves held through a handler's wait come one right behind the other: the thumb is
    // dragged to the last of them, as the pointer's moves come as one to a window that was busy.
    if (isSliderDown() && (heldMove_ || waitsSeen_ != handlerWaitsEnded())) {
        const bool posted = heldMove_ != nullptr;
        heldMove_.reset(event->clone());
        if (!posted)
            QMetaObject::invokeMethod(this, &TScrollBar::dragToHeldMove, Qt::QueuedConnection);
        return;
    }
    QScrollBar::mouseMoveEvent(event);
}

void TScrollBar::dragToHeldMove() {
    waitsSeen_ = handlerWaitsEnded();
    if (const std::unique_ptr<QMouseEvent> move = std::move(heldMove_))
        QScrollBar::mouseMoveEvent(move.get());
}

void TScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    finishMouseAction();
}

void TScrollBar::keyPressEvent(QKeyEvent* event) {
    const std::optional<TScrollCode> code = codeForKey(event->key());
    if (!code) {
        // Past QAbstractSlider, which would move the value by itself.
        QWidget::keyPressEvent(event);
        return;
    }
    // The repeats of a key whose action an error ended stay silent.
    if (event->isAutoRepeat() && event->key() != heldKey_)
        return;
    heldKey_ = event->key();
    holdPress();
    scroll(*code);
}

void TScrollBar::keyReleaseEvent(QKeyEvent* event) {
    if (event->isAutoRepeat() || heldKey_ == 0 || event->key() != heldKey_) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    heldKey_ = 0;
    holdPress();
    scroll(TScrollCode::scEndScroll);
}

void TScrollBar::wheelEvent(QWheelEvent* event) {
    // The wheel does not scroll this bar; it goes on to the parent.
    event->ignore();
}

void TScrollBar::contextMenuEvent(QContextMenuEvent* event) {
    // QScrollBar's menu would set the value without notifying.
    event->ignore();
}

void TScrollBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    if (!hasFocus())
        return;
    // The styles draw no focus mark on a scroll bar, yet this one has the keyboard from the
    // start: a frame inside its edge shows where the arrow keys go, before any key was used.
    QStylePainter painter(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.state |= QStyle::State_KeyboardFocusChange;
    focus.rect = rect().adjusted(1, 1, -1, -1);
    focus.backgroundColor = palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
}

void TScrollBar::focusOutEvent(QFocusEvent* event) {
    QScrollBar::focusOutEvent(event);
    // The held key's release now goes to another widget: the key action ends here.
    if (std::exchange(heldKey_, 0) != 0) {
        holdPress();
        scroll(TScrollCode::scEndScroll);
    }
}

void TScrollBar::hideEvent(QHideEvent* event) {
    // A hidden bar gets no button release: the mouse action ends here.
    finishMouseAction();
    QScrollBar::hideEvent(event);
}

void TScrollBar::onActionTriggered(int action) {
    switch (mouseAction_ ? action : SliderNoAction) {
    case SliderSingleStepSub:
        scroll(TScrollCode::scLineUp);
        break;
    case SliderSingleStepAdd:
        scroll(TScrollCode::scLineDown);
        break;
    case SliderPageStepSub:
    case SliderPageStepAdd:
        // A held track press pages towards the pointer and rests once the thumb is under it,
        // as the system's scroll bar does; Qt would page on to the end.
        if (!pointerOnPressedPart()) {
            setValue(value());
            break;
        }
        scroll(action == SliderPageStepSub ? TScrollCode::scPageUp : TScrollCode::scPageDown);
        break;
    case SliderMove:
        notify(TScrollCode::scTrack, sliderPosition());
        break;
    default:
        // Qt moving the thumb without a user action (code calling triggerAction): it stays.
        setValue(value());
        break;
    }
}

bool TScrollBar::pointerOnPressedPart() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, pointer_, this) ==
           pressedPart_;
}

void TScrollBar::scroll(TScrollCode code) {
    const qint64 position = value();
    switch (code) {
    case TScrollCode::scLineUp:
        notify(code, position - smallChange_);
        break;
    case TScrollCode::scLineDown:
        notify(code, position + smallChange_);
        break;
    case TScrollCode::scPageUp:
        notify(code, position - largeChange_);
        break;
    case TScrollCode::scPageDown:
        notify(code, position + largeChange_);
        break;
    case TScrollCode::scTop:
        notify(code, minimum());
        break;
    case TScrollCode::scBottom:
        notify(code, maximum());
        break;
    default:
        notify(code, position);
        break;
    }
}

bool TScrollBar::notify(TScrollCode code, qint64 target) {
    // What comes while a handler waits (the end of a key action as the focus leaves) is told
    // after the wait.
    if (handlerWaits()) {
        deliverOrHold(this, [this, code, target] { notify(code, target); });
        return false;
    }
    int position = int(std::clamp<qint64>(target, minimum(), maximum()));
    // The tick that came after the action's last move put the thumb back at the video's
    // place; the end seeks where the user moved it, as a drag's does.
    if (code == TScrollCode::scEndScroll && movedTo_) {
        position = *std::exchange(movedTo_, std::nullopt);
        setValue(position);
    }
    // An error cancels the press through the error report, before its box shows.
    const bool handled = deliverEvent([&] {
        if (OnScroll)
            OnScroll(code, position);
    });
    // Inside Qt's action the thumb may already stand elsewhere; it goes where Position is.
    setValue(handled ? position : value());
    const bool thumbDragged = mouseAction_ && isSliderDown();
    if (handled && code != TScrollCode::scEndScroll && (heldKey_ != 0 || mouseAction_) &&
        !thumbDragged)
        movedTo_ = value();
    return handled;
}

void TScrollBar::finishMouseAction() {
    // The drag goes where the pointer was last, then Qt's repeat or drag ends; a drag reports
    // scPosition on the way.
    dragToHeldMove();
    releaseQtPress();
    if (std::exchange(mouseAction_, false)) {
        holdPress();
        scroll(TScrollCode::scEndScroll);
    }
}

void TScrollBar::cancelAction() {
    heldKey_ = 0;
    movedTo_.reset();
    heldMove_.reset();
    if (std::exchange(mouseAction_, false)) {
        // Thumb back to Position first, so that releasing the slider moves nothing.
        setValue(value());
        releaseQtPress();
    }
    holdPress();
}

void TScrollBar::holdPress() {
    // A held key counts too: the box takes the focus, and the key's action must not end with
    // a seek under it.
    if (mouseAction_ || heldKey_ != 0)
        beginPress(this, [this] { cancelAction(); });
    else
        endPress(this);
}

void TScrollBar::releaseQtPress() {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QScrollBar::mouseReleaseEvent(&release);
}
