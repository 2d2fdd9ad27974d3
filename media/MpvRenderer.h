#pragma once

#include <QImage>
#include <QSize>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct mpv_render_context;

// Draws the engine's frames on a thread of its own, so that converting and scaling a frame
// never holds up the window's event loop: the UI thread only takes the frame drawn last.
// Frames are drawn into a few buffers in turn, each reused once no one holds it any more; the
// buffers of a size no longer drawn go back to the system once their last holder lets go.
class MpvRenderer {
public:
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
    // The size frames are drawn at from now on. `videoWidth` says the width is the video's own,
    // which the engine only converts: an odd one is then drawn as it is.
    void setSize(QSize size, bool videoWidth);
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
    bool videoWidth_ = false;
    std::vector<QImage> buffers_;
    std::optional<Frame> ready_;
    std::thread thread_;
};
