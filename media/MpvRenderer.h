#pragma once

#include <QImage>
#include <QSize>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct mpv_render_context;

// Draws the engine's frames on a thread of its own, so that converting and scaling a frame
// never holds up the window's event loop: the UI thread only takes the frame drawn last.
// The engine only converts each frame, at the source size (the video's own); libyuv then
// scales it to the output size, several times faster than the engine's scaler. Frames are
// drawn into a few buffers in turn, in memory the X server can map (SharedFrameMemory.h), each
// reused once no one holds it any more (a display holds one until the server has read it);
// the buffers of a size no longer drawn go back to the system once their last holder lets go.
class MpvRenderer {
public:
    // The bytes of a row of pixels `width` wide in every buffer frames are drawn into: padded
    // to 64 bytes, so each row starts where the converters' and the scaler's widest loads do.
    static std::size_t stride(int width);

    struct Frame {
        QImage image;
        // False when only the same video frame was drawn again (a new size).
        bool newFrame = false;
    };

    // onFrameReady runs on the drawing thread each time a frame waits to be taken.
    MpvRenderer(mpv_render_context* render, std::function<void()> onFrameReady);
    // Stops the thread; no call into the engine is made once it returns.
    ~MpvRenderer();
    MpvRenderer(const MpvRenderer&) = delete;
    MpvRenderer& operator=(const MpvRenderer&) = delete;

    // From the engine's callback: a frame may be due.
    void requestUpdate();
    // The size frames are handed over at from now on, and the size the engine draws them at
    // before they are scaled to it; the same size draws straight into the frame.
    void setSize(QSize size, QSize source);
    // Draws the current frame again at the size set, on the calling thread, and leaves it
    // to be taken.
    void redrawNow();
    // The frame drawn last, once; a frame drawn over before it was taken passes its news on.
    std::optional<Frame> take();

private:
    void run();
    bool update();
    bool draw(bool newFrame);
    QImage& freeBuffer();

    mpv_render_context* render_;
    std::function<void()> onFrameReady_;
    // Held through every call into the render context, one drawer at a time; the buffers are
    // only picked and grown by the drawer.
    std::mutex renderMutex_;
    // Guards the fields below, and only for moments: taking a frame never waits for a draw.
    std::mutex stateMutex_;
    std::condition_variable wake_;
    bool updatePending_ = false;
    bool stopping_ = false;
    QSize size_;
    QSize source_;
    std::vector<QImage> buffers_;
    // The engine's frame before it is scaled, touched only with the render mutex held.
    QImage sourceBuffer_;
    std::optional<Frame> ready_;
    // The news of a frame whose buffer the next draw took before it was taken.
    bool withdrawnNews_ = false;
    std::thread thread_;
};
