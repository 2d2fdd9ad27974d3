#pragma once

#include <QByteArray>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

// A top-level window's designed size taken as the outer one, frame included, and centred on
// the desktop at its first showing. It is laid out with the frame the window manager is about
// to draw, asked for before mapping (WindowFrame.h), so the first showing is final where the
// window manager answers in time; a frame known only once the window is mapped (a window
// manager that answers late or is not asked, Qt's own decorations) ends the first showing: the
// window is placed once more. A frame changed later keeps the designed outer size, where the
// window still has it, in the place the window manager keeps. On Wayland the compositor
// decides the place and only the size holds, its frame (drawn by Qt) known right after the
// first showing.
class OuterPlacement {
public:
    // relayout lays the window out for its outer size; it runs whenever the frame that size
    // reckons with changes.
    OuterPlacement(QWidget& window, QSize designedOuter, std::function<void()> relayout);

    // From the window's showEvent and nativeEvent.
    void shown();
    void nativeEvent(const QByteArray& eventType, const void* message);

    // The size the window has now with the frame it has now.
    QSize outerSize() const;

private:
    void placeAtFirstShowing();
    void takeTheFrameItHasNow();

    QWidget& window_;
    const QSize designedOuter_;
    const std::function<void()> relayout_;
    bool shownBefore_ = false;
    // The frame the size and the layout reckon with: asked for before mapping, then the one
    // the window has.
    QMargins frame_;
    // The outer place and size of the first showing.
    QRect designedPlace_;
    // A frame has been known since the window was shown.
    bool frameSeenSinceShown_ = false;
};
