#pragma once

#include <QMargins>

class QWidget;

// The frame the window manager will put around a top-level window that is created but not yet
// mapped. Under X it asks the window manager (_NET_REQUEST_FRAME_EXTENTS) and waits briefly for
// the answer (_NET_FRAME_EXTENTS), so that the first showing can already be laid out with the
// outer size. Empty without a window manager, on a display that is not X, or when the window
// manager does not answer in time.
QMargins frameMarginsBeforeMapping(QWidget* window);
