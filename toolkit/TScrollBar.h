#pragma once

#include <QPoint>
#include <QScrollBar>
#include <QStyle>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

enum class TScrollCode {
    scLineUp,
    scLineDown,
    scPageUp,
    scPageDown,
    scPosition,
    scTrack,
    scTop,
    scBottom,
    scEndScroll
};

// The horizontal slider of the player. Every user scroll goes through OnScroll before it takes
// effect; a position set from code never notifies. Min and Max are the bar's minimum() and
// maximum() (0 and 100); the thumb has no page size. A press held on it (mouse or key) is the
// press in progress that the error report cancels.
class TScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit TScrollBar(QWidget* parent = nullptr);
    ~TScrollBar() override;

    // Called with the new position while Position() still holds the old one. The handler may
    // change ScrollPos; it is stored when the handler returns. An error ends the scroll action
    // and leaves Position as it was.
    std::function<void(TScrollCode ScrollCode, int& ScrollPos)> OnScroll;

    int Position() const { return value(); }
    // While the thumb is dragged it stays under the pointer: only Position changes then.
    void setPosition(int position);
    // A position asked for from outside the bar (a screen reader setting its value): notified
    // as a thumb dropped there, scPosition and then scEndScroll.
    void scrollTo(int position);
    int SmallChange() const { return smallChange_; }
    void setSmallChange(int change) { smallChange_ = change; }
    int LargeChange() const { return largeChange_; }
    void setLargeChange(int change) { largeChange_ = change; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onActionTriggered(int action);
    void dragToHeldMove();
    bool pointerOnPressedPart() const;
    void scroll(TScrollCode code);
    // Whether the handler ran now and returned normally (not held through a wait).
    bool notify(TScrollCode code, qint64 target);
    void finishMouseAction();
    void cancelAction();
    void releaseQtPress();
    void holdPress();

    int smallChange_ = 1;
    int largeChange_ = 1;
    bool mouseAction_ = false; // a press on an arrow, the track or the thumb is in progress
    QStyle::SubControl pressedPart_ = QStyle::SC_None; // where the mouse action began
    QPoint pointer_;  // where the pointer is while the mouse action lasts
    int heldKey_ = 0; // the scrolling key that is held down, 0 for none
    // The last of the drag's moves that came behind a handler's wait, not dragged to yet.
    std::unique_ptr<QMouseEvent> heldMove_;
    std::uint64_t waitsSeen_ = 0; // the waits ended when the drag last moved the thumb
    // Where the key or the press on an arrow or the track last moved the thumb: its end is
    // told there, whatever a tick set between its notifications.
    std::optional<int> movedTo_;
};
