#pragma once

#include <memory>

struct mpv_handle;
struct mpv_render_context;

// One libmpv core with its software render context, owned together: created in one step,
// callbacks stopped in one place, and the render context always freed before the core, which
// aborts the process otherwise. An engine for the OpenGL path starts without one: its render
// context is made where the GL context is, and it gets the software one only should that fail.
class MpvEngine {
public:
    using Callback = void (*)(void* context);

    // Throws EMCIDeviceError when the engine cannot be started. Callbacks run on the
    // engine's own threads.
    MpvEngine(bool nullAudio, Callback onWakeup, void* context, bool softwareRender = true);
    ~MpvEngine();
    MpvEngine(const MpvEngine&) = delete;
    MpvEngine& operator=(const MpvEngine&) = delete;

    mpv_handle* handle() const { return handle_.get(); }
    mpv_render_context* render() const { return render_.get(); }
    // The software render context, for an engine started without one. Throws EMCIDeviceError.
    void startSoftwareRender();

    // Set once whatever draws the frames exists: the engine tells it from then on that a frame
    // may be due.
    void setRenderUpdate(Callback onRenderUpdate, void* context);
    // No callback comes once this returns; safe to call more than once.
    void stopCallbacks();

    // An engine stuck in a blocking read is torn down on a thread of its own, so the caller
    // goes on at once.
    static void abandon(std::unique_ptr<MpvEngine> engine);

private:
    struct DestroyHandle {
        void operator()(mpv_handle* handle) const;
    };
    struct FreeRender {
        void operator()(mpv_render_context* render) const;
    };
    // In this order, so that the render context is always freed first, a constructor that
    // fails half-way included.
    std::unique_ptr<mpv_handle, DestroyHandle> handle_;
    std::unique_ptr<mpv_render_context, FreeRender> render_;
};
