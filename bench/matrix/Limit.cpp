/*
 * Measures the CPU time a software display path needs for a frame: mpv's render at the video's own
 * size, a bilinear scaling to the panel and one plain copy. mpv signals through Wakeup, and the
 * calling thread then renders, scales and copies the frame between readings of its own CPU clock.
 * Work done on other threads is not counted, so these steps must stay on that thread. Averages
 * come back only after the full number of frames.
 */
#include "Limit.h"

#include "MpvEngineOptions.h"
#include "MpvRenderer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <libyuv/scale_argb.h>
#include <mpv/client.h>
#include <mpv/render.h>
#include <mutex>
#include <vector>

namespace {

// Frames left out at the start (the buffers' first touch), then frames measured.
constexpr int kWarmUpFrames = 5;
constexpr int kMeasuredFrames = 60;
// Ends the wait for a clip that cannot be played or has fewer than 65 frames.
constexpr std::chrono::seconds kBound{60};

// CPU time of the calling thread, so time spent waiting does not count.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The flag keeps a signal that comes before wait() is entered, which the condition variable alone
// would lose.
struct Wakeup {
    std::mutex mutex;
    std::condition_variable woken;
    bool pending = false;

    static void wake(void* self) {
        auto* wakeup = static_cast<Wakeup*>(self);
        {
            const std::lock_guard lock(wakeup->mutex);
            wakeup->pending = true;
        }
        wakeup->woken.notify_one();
    }
    void wait() {
        std::unique_lock lock(mutex);
        // The timeout lets the caller look at its time bound even when mpv sends no signal.
        woken.wait_for(lock, std::chrono::milliseconds(50), [this] { return pending; });
        pending = false;
    }
};

struct Buffer {
    QSize size;
    std::size_t stride = 0;
    std::vector<std::uint8_t> bytes;

    explicit Buffer(QSize s)
        : size(s)
        , stride(MpvRenderer::stride(s.width()))
        , bytes(stride * std::size_t(s.height())) {}
};

// "bgr0" has the byte order that libyuv calls ARGB, so the scaler can read the buffer as it is.
bool render(mpv_render_context* context, Buffer& buffer) {
    int surface[2] = {buffer.size.width(), buffer.size.height()};
    char format[] = "bgr0";
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, surface},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &buffer.stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, buffer.bytes.data()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    return mpv_render_context_render(context, params) >= 0;
}

// A property that cannot be read leaves its 0, and the caller skips the frame for its empty size.
QSize videoSize(mpv_handle* handle) {
    std::int64_t width = 0;
    std::int64_t height = 0;
    mpv_get_property(handle, "dwidth", MPV_FORMAT_INT64, &width);
    mpv_get_property(handle, "dheight", MPV_FORMAT_INT64, &height);
    return QSize(int(width), int(height));
}

} // namespace

std::optional<FrameWork> leastWorkPerFrame(const QString& file, QSize panel) {
    if (panel.isEmpty())
        return std::nullopt;
    mpv_handle* handle = mpv_create();
    // The player's engine, with no sound and its frames as fast as they decode.
    for (const auto& option : kMpvEngineOptions)
        mpv_set_option_string(handle, option[0], option[1]);
    // Set after the shared options, so these win over an entry of the same name, and before the
    // engine is initialised.
    mpv_set_option_string(handle, "ao", "null");
    mpv_set_option_string(handle, "untimed", "yes");
    mpv_set_option_string(handle, "pause", "no");
    mpv_initialize(handle);
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context* context = nullptr;
    // mpv holds a pointer to this, so it must outlive the render context, which is freed before
    // the function returns.
    Wakeup wakeup;
    if (mpv_render_context_create(&context, handle, params) < 0) {
        mpv_terminate_destroy(handle);
        return std::nullopt;
    }
    mpv_render_context_set_update_callback(context, &Wakeup::wake, &wakeup);
    const QByteArray path = file.toUtf8();
    const char* command[] = {"loadfile", path.constData(), nullptr};
    mpv_command(handle, command);

    std::optional<Buffer> source;
    Buffer scaled(panel);
    Buffer copy(panel);
    int frames = 0;
    FrameWork work;
    const auto start = std::chrono::steady_clock::now();
    while (frames < kWarmUpFrames + kMeasuredFrames &&
           std::chrono::steady_clock::now() - start < kBound) {
        wakeup.wait();
        // Empties the event queue, which nothing else here reads.
        while (mpv_wait_event(handle, 0)->event_id != MPV_EVENT_NONE) {
        }
        if (!(mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME))
            continue;
        const QSize size = videoSize(handle);
        if (size.isEmpty())
            continue;
        // Allocated again only when the video's size changes, so that the cost of fresh memory
        // stays out of most frames.
        if (!source || source->size != size)
            source.emplace(size);
        const double before = threadSeconds();
        if (!render(context, *source))
            continue;
        libyuv::ARGBScale(source->bytes.data(), int(source->stride), size.width(), size.height(),
                          scaled.bytes.data(), int(scaled.stride), panel.width(), panel.height(),
                          libyuv::kFilterBilinear);
        const double scaledAt = threadSeconds();
        std::memcpy(copy.bytes.data(), scaled.bytes.data(), scaled.bytes.size());
        const double copiedAt = threadSeconds();
        // Frames 1 to 5 are dropped and 6 to 65 added, exactly the 60 that the sums are divided
        // by. A failed render is not counted.
        if (++frames > kWarmUpFrames) {
            work.convertScaleSeconds += scaledAt - before;
            work.copySeconds += copiedAt - scaledAt;
        }
    }
    // The render context has to go before the engine it belongs to.
    mpv_render_context_free(context);
    mpv_terminate_destroy(handle);
    if (frames < kWarmUpFrames + kMeasuredFrames)
        return std::nullopt;
    // From sums to seconds a frame: 0.12 s over 60 frames is 2 ms.
    work.convertScaleSeconds /= kMeasuredFrames;
    work.copySeconds /= kMeasuredFrames;
    return work;
}
