/*
 * Gives tests the panel's picture by whichever path draws it, and frames to feed it. Both waits
 * run the event loop, so resizes and paints go on meanwhile.
 */
#include "PanelImage.h"

#include "GlVideoSurface.h"
#include "MpvRenderer.h"
#include "SharedFrameMemory.h"
#include "VideoPanel.h"

#include <QTest>
#include <QWindow>

namespace {

GlVideoSurface* surfaceOver(const VideoPanel& panel) {
    // There is no window handle until the native window exists; panelImage() then falls back on
    // the panel's own grab.
    const QWindow* window = panel.window()->windowHandle();
    return window ? window->findChild<GlVideoSurface*>() : nullptr;
}

} // namespace

QImage panelImage(VideoPanel& panel) {
    GlVideoSurface* surface = panel.videoDrawnBySurface() ? surfaceOver(panel) : nullptr;
    if (!surface)
        return panel.grab().toImage();
    // At the panel's size once the window system has resized the surface.
    if (!QTest::qWaitFor([&] { return surface->followsThePanel(); }, 5000))
        return {};
    QImage painted;
    const bool done = QTest::qWaitFor(
        [&] {
            // Tried again until the surface returns a picture.
            painted = surface->grab();
            return !painted.isNull();
        },
        5000);
    return done ? painted : QImage();
}

QImage sharedFrameFor(const VideoPanel& panel, QRgb colour) {
    // A panel of 300 x 200 at a ratio of 1.5 needs 450 x 300 pixels.
    const QSize size = (QSizeF(panel.size()) * panel.devicePixelRatioF()).toSize();
    QImage image = SharedFrameMemory::allocate(size, MpvRenderer::stride(size.width()));
    image.fill(QColor(colour));
    return image;
}
