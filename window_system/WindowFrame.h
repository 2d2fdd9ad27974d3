#pragma once

#include <QByteArray>
#include <QMargins>
#include <optional>

class QWidget;

// The frame the window manager will put around a top-level window that is created but not yet
// mapped. Under X it asks the window manager (_NET_REQUEST_FRAME_EXTENTS) on Qt's connection
// and waits briefly for the answer (_NET_FRAME_EXTENTS), so that the first showing can already
// be laid out with the outer size. Empty without a window manager, on a display that is not X,
// or when the window manager does not answer in time (some answer only once the window is
// mapped): then the frame becomes known later, see below.
QMargins frameMarginsBeforeMapping(QWidget* window);

// The frame the window has now, as the window manager tells it (_NET_FRAME_EXTENTS), or as Qt
// knows it (its own decorations on Wayland, the frame window a manager put around it); none
// while it is not known (no window manager, not framed yet).
std::optional<QMargins> frameMarginsNow(QWidget* window);

// Whether a native event of the window tells that the window manager has set its frame anew.
// Never on Wayland: there Qt draws the frame, known once the window is shown.
bool tellsOfANewFrame(const QByteArray& eventType, const void* message);
