/*
 * Drives libmpv directly, rendering in software into one buffer the object owns, and times opening
 * and seeking. open comes first, as it creates the handle and render context that the other calls
 * use. Both timed calls end in waitFor, which renders a due frame, drains the events and sleeps
 * until woken. The wakeup callbacks may come from libmpv's own threads, and pending_, guarded by
 * the mutex, is what they share with the calling thread.
 */
#include "RawMpvEngine.h"

#include "MpvEngineOptions.h"
#include "MpvProperties.h"
#include "MpvRenderer.h"

#include <chrono>
#include <cstdlib>
#include <mpv/client.h>
#include <mpv/render.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// An even width, as the device drew it: the scaler is far slower for odd ones.
int surfaceWidth(QSize size) {
    // A width of 641 becomes 642; 640 stays.
    return size.width() + (size.width() & 1);
}

} // namespace

// Members are initialised in the order they are declared, so stride_ must stay ahead of pixels_,
// whose size is the stride times the height. The 64-byte alignment is what mpv's software renderer
// prefers.
RawMpvEngine::RawMpvEngine(QSize outputSize)
    : size_(outputSize)
    , stride_(MpvRenderer::stride(surfaceWidth(outputSize)))
    , pixels_(std::aligned_alloc(64, stride_ * std::size_t(outputSize.height()))) {}

RawMpvEngine::~RawMpvEngine() {
    // Without a call to open there is no handle and just the buffer is freed. Otherwise the order
    // matters: callbacks are detached first so that none reaches a dying object, the render
    // context must go before the handle, and the buffer goes last.
    if (handle_) {
        mpv_set_wakeup_callback(handle_, nullptr, nullptr);
        mpv_render_context_set_update_callback(render_, nullptr, nullptr);
        mpv_render_context_free(render_);
        mpv_terminate_destroy(handle_);
    }
    std::free(pixels_);
}

// Serves both the event and the frame callback. libmpv forbids calling its API from in here, so it
// just raises a flag. Setting it under the mutex keeps a wake from slipping between the waiter's
// check and its sleep.
void RawMpvEngine::wake(void* self) {
    auto* engine = static_cast<RawMpvEngine*>(self);
    {
        const std::lock_guard lock(engine->mutex_);
        engine->pending_ = true;
    }
    engine->woken_.notify_one();
}

// The property is unavailable while no video is decoded, which gives a negative result and so
// false.
bool RawMpvEngine::hasVideo() {
    std::int64_t width = 0;
    return mpv_get_property(handle_, MpvProperty::VideoWidth, MPV_FORMAT_INT64, &width) >= 0 &&
           width > 0;
}

void RawMpvEngine::waitForWork(double seconds) {
    std::unique_lock lock(mutex_);
    // A wake that came earlier has left pending_ set, and the wait returns at once. Clearing the
    // flag afterwards uses up all wakes so far, so callers must look for both a frame and events
    // after each return.
    woken_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return pending_; });
    pending_ = false;
}

bool RawMpvEngine::renderIfDue() {
    // Asking for the update also acknowledges the callback, so it is done after each wake even
    // when no frame turns out to be due.
    if (!(mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME))
        return false;
    int surface[2] = {surfaceWidth(size_), size_.height()};
    char format[] = "bgr0";
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, surface},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride_},
                                 {MPV_RENDER_PARAM_SW_POINTER, pixels_},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    return mpv_render_context_render(render_, params) >= 0;
}

// The engine holds back its restart until the frame is rendered, so both go on together.
bool RawMpvEngine::waitFor(Until until, double boundSeconds) {
    const Clock::time_point start = Clock::now();
    bool rendered = false;
    bool reached = false;
    while (secondsSince(start) < boundSeconds) {
        // The call stands left of || so that it still runs once rendered is true; swapped, later
        // frames would be left unrendered and could hold the engine up.
        rendered = renderIfDue() || rendered;
        for (;;) {
            // A timeout of 0 polls. One wake may stand for several events, so the queue is emptied
            // down to MPV_EVENT_NONE before sleeping.
            const mpv_event* event = mpv_wait_event(handle_, 0);
            if (event->event_id == MPV_EVENT_NONE)
                break;
            if (event->event_id == MPV_EVENT_END_FILE) {
                const auto* end = static_cast<const mpv_event_end_file*>(event->data);
                if (end->reason == MPV_END_FILE_REASON_ERROR)
                    return false;
            }
            // Opening passes through two stages: a restart counts once the file has loaded. A seek
            // begins at the second stage.
            if (until == Until::Loaded && event->event_id == MPV_EVENT_FILE_LOADED)
                until = Until::Restarted;
            else if (until == Until::Restarted && event->event_id == MPV_EVENT_PLAYBACK_RESTART)
                reached = true;
        }
        // A sound file has no frame to wait for.
        if (reached && (rendered || !hasVideo()))
            return true;
        // The 50 ms limit lets the loop check its time bound again even when nothing wakes it.
        waitForWork(0.05);
    }
    return false;
}

double RawMpvEngine::open(const QString& absolutePath) {
    // The clock starts before mpv_create, so the result includes creating and setting up the
    // engine.
    const Clock::time_point start = Clock::now();
    handle_ = mpv_create();
    // The same engine as the player's, with the benchmarks' null audio output.
    for (const auto& option : kMpvEngineOptions)
        mpv_set_option_string(handle_, option[0], option[1]);
    // Set after the shared options, so it wins over an audio output named among them, and before
    // mpv_initialize, which starts the engine with these values.
    mpv_set_option_string(handle_, "ao", "null");
    mpv_initialize(handle_);
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    // Created before loadfile, so that the renderer is there when the file's video starts.
    mpv_render_context_create(&render_, handle_, params);
    mpv_set_wakeup_callback(handle_, &RawMpvEngine::wake, this);
    mpv_render_context_set_update_callback(render_, &RawMpvEngine::wake, this);
    const QByteArray path = absolutePath.toUtf8();
    const char* command[] = {"loadfile", path.constData(), nullptr};
    mpv_command(handle_, command);
    return waitFor(Until::Loaded, 10.0) ? secondsSince(start) : -1.0;
}

void RawMpvEngine::setPause(bool paused) {
    int value = paused ? 1 : 0;
    mpv_set_property(handle_, MpvProperty::Pause, MPV_FORMAT_FLAG, &value);
}

double RawMpvEngine::seekExact(double seconds) {
    const Clock::time_point start = Clock::now();
    // Paused, the engine stays on the sought frame and does not play on past it; it is still
    // paused when this returns.
    setPause(true);
    // Milliseconds, with a point in any locale: 12.3456 is sent as "12.346".
    const QByteArray target = QByteArray::number(seconds, 'f', 3);
    const char* command[] = {"seek", target.constData(), "absolute+exact", nullptr};
    if (mpv_command(handle_, command) < 0)
        return -1.0;
    return waitFor(Until::Restarted, 10.0) ? secondsSince(start) : -1.0;
}

void RawMpvEngine::play(double seconds) {
    const Clock::time_point start = Clock::now();
    setPause(false);
    while (secondsSince(start) < seconds) {
        renderIfDue();
        // The events are not used here, but left unread they would fill the queue.
        while (mpv_wait_event(handle_, 0)->event_id != MPV_EVENT_NONE) {
        }
        // Sleeps for at most the time left; a new frame or event ends the sleep early, and a
        // remainder below zero returns at once. Playback is not paused at the end.
        waitForWork(seconds - secondsSince(start));
    }
}
