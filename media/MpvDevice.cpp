#include "MpvDevice.h"

#include "Errors.h"
#include "MpvEngineOptions.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <mpv/client.h>
#include <mpv/render.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kEofReached = "eof-reached";
constexpr const char* kPause = "pause";
constexpr const char* kTimePos = "time-pos";
constexpr const char* kDuration = "duration";

// Only a bound: a wait wakes at once for every event and every frame.
constexpr std::chrono::microseconds kWaitSlice{2000};
constexpr milliseconds kCommandTimeout{5000};

// mpv's texts are lower case phrases ("unrecognized file format").
QString readable(const char* text) {
    QString s = QString::fromUtf8(text).trimmed();
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

// Rows padded to 64 bytes, so an odd width always has room for one pixel more.
QImage alignedImage(QSize size) {
    constexpr qsizetype kAlign = 64;
    const qsizetype stride = (qsizetype(size.width()) * 4 + kAlign - 1) / kAlign * kAlign;
    void* data = std::aligned_alloc(kAlign, stride * size.height());
    if (!data)
        throw std::bad_alloc();
    return QImage(
        static_cast<uchar*>(data), size.width(), size.height(), stride, QImage::Format_RGB32,
        [](void* p) { std::free(p); }, data);
}

std::int32_t toMs(double seconds) {
    const long long ms = std::llround(seconds * 1000.0);
    return static_cast<std::int32_t>(std::clamp<long long>(ms, 0, INT32_MAX));
}

} // namespace

MpvDevice::MpvDevice(Options options, QObject* parent)
    : MediaDevice(parent)
    , options_(options) {}

MpvDevice::~MpvDevice() {
    detachEngine();
}

void MpvDevice::onWakeup(void* self) {
    auto* device = static_cast<MpvDevice*>(self);
    device->post(device->wakeupPending_, &MpvDevice::drainEvents);
    device->wakeWaiter();
}

void MpvDevice::onRenderUpdate(void* self) {
    auto* device = static_cast<MpvDevice*>(self);
    device->post(device->renderPending_, &MpvDevice::updateRender);
    device->wakeWaiter();
}

void MpvDevice::wakeWaiter() {
    {
        const std::lock_guard lock(wakeMutex_);
        wokenFlag_ = true;
    }
    woken_.notify_one();
}

void MpvDevice::sleepUntilWoken(std::chrono::microseconds bound) {
    std::unique_lock lock(wakeMutex_);
    woken_.wait_for(lock, bound, [this] { return wokenFlag_; });
    wokenFlag_ = false;
}

// Called on the engine's threads: only posts to the UI thread, once until it has run.
void MpvDevice::post(std::atomic<bool>& pending, void (MpvDevice::*slot)()) {
    if (pending.exchange(true))
        return;
    const std::uint64_t generation = generation_.load();
    QPointer<MpvDevice> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, generation, &pending, slot] {
            if (!self || self->generation_.load() != generation)
                return;
            pending.store(false);
            (self.data()->*slot)();
        },
        Qt::QueuedConnection);
}

MpvDevice::Engine MpvDevice::createEngine() {
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    Engine engine;
    engine.handle = mpv_create();
    if (!engine.handle)
        throw EMCIDeviceError(QStringLiteral("The media engine could not be started"));
    for (const auto& option : kMpvEngineOptions)
        mpv_set_option_string(engine.handle, option[0], option[1]);
    if (options_.nullAudio)
        mpv_set_option_string(engine.handle, "ao", "null");
    if (mpv_initialize(engine.handle) < 0) {
        mpv_terminate_destroy(engine.handle);
        throw EMCIDeviceError(QStringLiteral("The media engine could not be started"));
    }
    mpv_request_log_messages(engine.handle, "error");
    mpv_observe_property(engine.handle, 0, kEofReached, MPV_FORMAT_FLAG);
    mpv_observe_property(engine.handle, 0, kPause, MPV_FORMAT_FLAG);

    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&engine.render, engine.handle, params) < 0) {
        mpv_terminate_destroy(engine.handle);
        throw EMCIDeviceError(QStringLiteral("The media engine could not render video"));
    }
    mpv_set_wakeup_callback(engine.handle, &MpvDevice::onWakeup, this);
    mpv_render_context_set_update_callback(engine.render, &MpvDevice::onRenderUpdate, this);
    return engine;
}

// The render context must go before the core, or the core aborts the process.
void MpvDevice::destroy(Engine engine) {
    mpv_render_context_free(engine.render);
    mpv_terminate_destroy(engine.handle);
}

// Stops the engine's callbacks and forgets it; the posted calls still queued are ignored.
void MpvDevice::detachEngine() {
    if (!handle_)
        return;
    mpv_set_wakeup_callback(handle_, nullptr, nullptr);
    mpv_render_context_set_update_callback(render_, nullptr, nullptr);
    ++generation_;
    wakeupPending_ = false;
    renderPending_ = false;
    const Engine engine{handle_, render_};
    handle_ = nullptr;
    render_ = nullptr;
    destroy(engine);
}

// An engine stuck in a blocking read is let go on its own thread, so the window goes on.
void MpvDevice::abandonEngine() {
    mpv_set_wakeup_callback(handle_, nullptr, nullptr);
    mpv_render_context_set_update_callback(render_, nullptr, nullptr);
    ++generation_;
    wakeupPending_ = false;
    renderPending_ = false;
    std::thread(&MpvDevice::destroy, Engine{handle_, render_}).detach();
    handle_ = nullptr;
    render_ = nullptr;
}

void MpvDevice::open(const QString& absolutePath) {
    close();
    const QFileInfo info(absolutePath);
    if (!info.exists())
        throw EMCIDeviceError(QStringLiteral("File not found"));
    // The engine would play a directory as a playlist of its files.
    if (info.isDir())
        throw EMCIDeviceError(QStringLiteral("Is a directory"));
    if (!info.isReadable())
        throw EMCIDeviceError(QStringLiteral("Permission denied"));

    const Engine engine = createEngine();
    handle_ = engine.handle;
    render_ = engine.render;
    ended_ = false;
    endError_.clear();
    lastLogError_.clear();
    eof_ = false;
    soughtToEnd_ = false;
    paused_ = true;

    const QByteArray path = absolutePath.toUtf8();
    const char* command[] = {"loadfile", path.constData(), nullptr};
    mpv_node result;
    if (mpv_command_ret(handle_, command, &result) < 0) {
        detachEngine();
        throw EMCIDeviceError(QStringLiteral("The file could not be opened"));
    }
    entryId_ = -1;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                entryId_ = result.u.list->values[i].u.int64;
        }
    }
    mpv_free_node_contents(&result);

    const Clock::time_point deadline = Clock::now() + options_.openTimeout;
    const auto left = [&] {
        return std::max(milliseconds(0),
                        std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
    };
    WaitResult waited =
        waitFor(left(), [](const mpv_event& e) { return e.event_id == MPV_EVENT_FILE_LOADED; });
    if (waited == WaitResult::Done)
        waited = waitFor(
            left(), [](const mpv_event& e) { return e.event_id == MPV_EVENT_PLAYBACK_RESTART; });
    if (waited == WaitResult::TimedOut) {
        abandonEngine();
        throw EMCIDeviceError(QStringLiteral("The file could not be opened in time"));
    }
    if (waited == WaitResult::Failed) {
        QString text =
            endError_.isEmpty() ? QStringLiteral("The file could not be opened") : endError_;
        if (!lastLogError_.isEmpty())
            text += QStringLiteral(": ") + lastLogError_;
        detachEngine();
        frame_ = QImage();
        throw EMCIDeviceError(text);
    }

    const QSize size(int(integer("video-params/dw")), int(integer("video-params/dh")));
    videoSize_ = size.isEmpty() ? QSize() : size;
    length_ = toMs(number(kDuration, 0.0));
    lastPosition_ = 0;
    if (!hasVideo())
        frame_ = QImage();
    else if (frame_.size() != renderSize())
        renderFrame(false);
    setMode(Mode::Stopped);
}

void MpvDevice::close() {
    if (!handle_)
        return;
    detachEngine();
    videoSize_ = QSize();
    length_ = 0;
    lastPosition_ = 0;
    soughtToEnd_ = false;
    frame_ = QImage();
    setMode(Mode::NotReady);
}

void MpvDevice::setMode(Mode mode) {
    if (mode_ == mode)
        return;
    mode_ = mode;
    emit modeChanged();
}

void MpvDevice::setPause(bool paused) {
    int value = paused ? 1 : 0;
    mpv_set_property(handle_, kPause, MPV_FORMAT_FLAG, &value);
}

bool MpvDevice::play() {
    if (!handle_ || ended_ || soughtToEnd_ || flag(kEofReached))
        return false;
    paused_ = false;
    setPause(false);
    setMode(Mode::Playing);
    return true;
}

bool MpvDevice::pause() {
    if (!handle_ || mode_ != Mode::Playing)
        return false;
    setPause(true);
    if (waitFor(kCommandTimeout, [this](const mpv_event&) { return paused_; }) != WaitResult::Done)
        return false;
    // The end may have come meanwhile: then the device has already stopped.
    if (mode_ == Mode::Playing)
        setMode(Mode::Paused);
    return true;
}

bool MpvDevice::resume() {
    if (!handle_ || mode_ != Mode::Paused || ended_ || flag(kEofReached))
        return false;
    paused_ = false;
    setPause(false);
    setMode(Mode::Playing);
    return true;
}

bool MpvDevice::seek(std::int32_t ms) {
    if (!handle_ || ended_)
        return false;
    drainEvents();
    const std::int32_t total = length();
    const std::int32_t clamped = std::clamp(ms, 0, total);
    const QByteArray target = QByteArray::number(clamped / 1000.0, 'f', 3);
    // The pause goes right before the seek: with time in between the engine asks for the
    // current frame to be drawn again, a frame's render lost before the sought one.
    setPause(true);
    const char* command[] = {"seek", target.constData(), "absolute+exact", nullptr};
    if (mpv_command(handle_, command) < 0)
        return false;
    const WaitResult waited = waitFor(kCommandTimeout, [](const mpv_event& e) {
        return e.event_id == MPV_EVENT_PLAYBACK_RESTART;
    });
    soughtToEnd_ = waited == WaitResult::Done && total > 0 && clamped == total;
    setMode(Mode::Stopped);
    return waited == WaitResult::Done;
}

std::int32_t MpvDevice::position() const {
    if (!handle_)
        return 0;
    const std::int32_t total = length();
    if (soughtToEnd_ || flag(kEofReached))
        return total;
    lastPosition_ = std::min(toMs(number(kTimePos, lastPosition_ / 1000.0)), total);
    return lastPosition_;
}

std::int32_t MpvDevice::length() const {
    if (!handle_)
        return 0;
    return std::max(length_, toMs(number(kDuration, 0.0)));
}

void MpvDevice::setOutputSize(QSize size) {
    outputSize_ = size;
    if (render_ && hasVideo() && frame_.size() != renderSize())
        renderFrame(false);
}

int MpvDevice::droppedFrames() const {
    return int(integer("frame-drop-count") + integer("decoder-frame-drop-count") +
               integer("vo-delayed-frame-count"));
}

void MpvDevice::drainEvents() {
    while (handle_) {
        const mpv_event* event = mpv_wait_event(handle_, 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        handleEvent(*event);
    }
}

void MpvDevice::handleEvent(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = static_cast<const mpv_event_log_message*>(event.data);
        lastLogError_ = QString::fromUtf8(message->text).trimmed();
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (end->playlist_entry_id != entryId_)
            break;
        ended_ = true;
        if (end->reason == MPV_END_FILE_REASON_ERROR)
            endError_ = readable(mpv_error_string(end->error));
        // A failure while playing just stops the device.
        if (mode_ != Mode::NotReady)
            setMode(Mode::Stopped);
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        if (property->format != MPV_FORMAT_FLAG)
            break;
        const bool value = *static_cast<const int*>(property->data) != 0;
        if (qstrcmp(property->name, kPause) == 0)
            paused_ = value;
        else if (qstrcmp(property->name, kEofReached) == 0) {
            eof_ = value;
            if (eof_ && mode_ == Mode::Playing)
                setMode(Mode::Stopped);
        }
        break;
    }
    default:
        break;
    }
}

// Keeps rendering while it waits: the engine holds back its events until a frame is drawn,
// so a frame is rendered as soon as it is announced.
template <class Match> MpvDevice::WaitResult MpvDevice::waitFor(milliseconds bound, Match match) {
    const Clock::time_point deadline = Clock::now() + bound;
    while (handle_) {
        if (renderPending_.exchange(false))
            updateRender();
        const mpv_event* event = mpv_wait_event(handle_, 0);
        if (event->event_id != MPV_EVENT_NONE) {
            handleEvent(*event);
            if (match(*event))
                return WaitResult::Done;
            if (ended_)
                return WaitResult::Failed;
        } else if (!renderPending_.load()) {
            sleepUntilWoken(kWaitSlice);
        }
        if (Clock::now() >= deadline)
            return WaitResult::TimedOut;
    }
    return WaitResult::Failed;
}

void MpvDevice::updateRender() {
    if (!render_ || !(mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME))
        return;
    mpv_render_frame_info info{};
    mpv_render_context_get_info(render_, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info});
    renderFrame((info.flags & MPV_RENDER_FRAME_INFO_PRESENT) &&
                !(info.flags & MPV_RENDER_FRAME_INFO_REDRAW));
}

void MpvDevice::renderFrame(bool newFrame) {
    const QSize size = renderSize();
    if (size.isEmpty())
        return;
    // A copy held elsewhere keeps its pixels; we render into a buffer of our own.
    if (frame_.size() != size || !frame_.isDetached())
        frame_ = alignedImage(size);
    // The engine's scaler runs about half as fast into an odd width, so it draws one column
    // more, into the row padding past the image's right edge.
    int surface[2] = {size.width() + (size.width() & 1), size.height()};
    char format[] = "bgr0";
    std::size_t stride = std::size_t(frame_.bytesPerLine());
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, surface},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, frame_.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_render(render_, params) < 0)
        return;
    emit frameRendered(newFrame);
}

QSize MpvDevice::renderSize() const {
    if (!outputSize_.isEmpty())
        return outputSize_;
    if (!videoSize_.isEmpty())
        return videoSize_;
    // Still opening: asking the engine for the size here would wait for the engine, which waits
    // for this very frame (a frame dropped, a fifth of a second lost). No one sees this frame:
    // open draws it again at the video's own size.
    return QSize(16, 16);
}

bool MpvDevice::flag(const char* name) const {
    int value = 0;
    return handle_ && mpv_get_property(handle_, name, MPV_FORMAT_FLAG, &value) >= 0 && value;
}

double MpvDevice::number(const char* name, double fallback) const {
    double value = 0.0;
    if (!handle_ || mpv_get_property(handle_, name, MPV_FORMAT_DOUBLE, &value) < 0)
        return fallback;
    return value;
}

std::int64_t MpvDevice::integer(const char* name) const {
    std::int64_t value = 0;
    if (!handle_ || mpv_get_property(handle_, name, MPV_FORMAT_INT64, &value) < 0)
        return 0;
    return value;
}
