#include "MpvDevice.h"

#include "Errors.h"
#include "GlVideoOutput.h"
#include "MediaHost.h"
#include "MpvEngine.h"
#include "MpvGlRenderer.h"
#include "MpvProperties.h"
#include "MpvRenderer.h"
#include "SoundServerSocket.h"

#include <QMetaObject>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <mpv/client.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kCommandTimeout{5000};
// How long a seek waits, after the engine's restart, for the renderer to hand the sought frame
// over; should no new frame follow, the seek ends without it.
constexpr milliseconds kFrameAfterRestart{250};
// Often enough for the slider's tick to see the end; each ask costs the engine one reply.
constexpr milliseconds kPauseCheck{100};
// A try is made only once a socket of the sound server answers, yet one that still finds no
// output costs a playing file about a third of a second (the engine starts its sound again: the
// video stands, a sound file skips ahead), so the tries grow apart, up to the longest wait.
constexpr milliseconds kAudioRetryFirst{500};
constexpr milliseconds kAudioRetryLast{2000};
// The engine's own output when no other opens.
constexpr const char* kNullAudioOutput = "null";

// mpv's texts are lower case phrases ("unrecognized file format").
QString readable(const char* text) {
    QString s = QString::fromUtf8(text).trimmed();
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

std::int32_t toMs(double seconds) {
    const long long ms = std::llround(seconds * 1000.0);
    return static_cast<std::int32_t>(std::clamp<long long>(ms, 0, INT32_MAX));
}

// The engine's render callback, on its own threads: a frame may be due.
void onRenderUpdate(void* renderer) {
    static_cast<MpvRenderer*>(renderer)->requestUpdate();
}

// The system's own reason when the file cannot be looked up, read or played at all.
void checkOpenable(const QString& absolutePath) {
    const QByteArray path = absolutePath.toLocal8Bit();
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        if (errno == ENOENT)
            throw EMCIDeviceError(QStringLiteral("File not found"));
        throw EMCIDeviceError(readable(std::strerror(errno)));
    }
    // The engine would play a directory as a playlist of its files.
    if (S_ISDIR(info.st_mode))
        throw EMCIDeviceError(QStringLiteral("Is a directory"));
    // Opened as the engine will open it; non-blocking, so a pipe without a writer answers.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw EMCIDeviceError(readable(std::strerror(errno)));
    ::close(fd);
}

} // namespace

void MpvDevice::prepareProcess() {
    std::setlocale(LC_NUMERIC, "C");
    // A fixed bound for the blocks the allocator maps on their own, not one that rises to
    // the largest block freed: a frame-sized block the engine or Qt frees goes back to the
    // system at once, and the arenas' free tops are trimmed past the default bound.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

MpvDevice::MpvDevice(MediaHost& host, Options options, QObject* parent)
    : MediaDevice(parent)
    , host_(host)
    , options_(options) {
    pauseCheck_.setInterval(kPauseCheck);
    connect(&pauseCheck_, &QTimer::timeout, this, [this] {
        if (engine_)
            mpv_get_property_async(engine_->handle(), 0, MpvProperty::Pause, MPV_FORMAT_FLAG);
    });
    audioRetry_.setInterval(kAudioRetryFirst);
    connect(&audioRetry_, &QTimer::timeout, this, &MpvDevice::retryAudioOutput);
}

MpvDevice::~MpvDevice() {
    forgetEngine();
}

void MpvDevice::onWakeup(void* self) {
    auto* device = static_cast<MpvDevice*>(self);
    device->post(device->wakeupPending_, &MpvDevice::drainEvents);
}

void MpvDevice::onFrameReady() {
    post(framePending_, &MpvDevice::takeFrame);
}

// Called on the engine's threads: only posts to the UI thread, once until it has run. The
// posted call is an event like any other and runs as the host runs handlers; it also wakes a
// wait of the device's own, which does the call's work itself and leaves it held. A call still
// queued when its engine goes runs for the device as it is then: it only takes what has come.
void MpvDevice::post(std::atomic<bool>& pending, void (MpvDevice::*slot)()) {
    if (pending.exchange(true))
        return;
    // Dropped by Qt with the device.
    QMetaObject::invokeMethod(
        this,
        [this, &pending, slot] {
            pending.store(false);
            host_.deliver(
                this, [this, slot] { (this->*slot)(); }, &pending);
        },
        Qt::QueuedConnection);
}

// No callback of the engine comes any more.
std::unique_ptr<MpvEngine> MpvDevice::detachEngine() {
    if (engine_) {
        releaseGlRender();
        engine_->stopCallbacks();
        renderer_.reset();
    }
    return std::move(engine_);
}

void MpvDevice::forgetEngine() {
    detachEngine().reset();
    // The engine's threads have ended; what they freed would otherwise stay in their arenas,
    // about half a MiB for every file opened.
    malloc_trim(0);
}

void MpvDevice::open(const QString& absolutePath) {
    close();
    checkOpenable(absolutePath);
    engine_ =
        std::make_unique<MpvEngine>(options_.nullAudio, &MpvDevice::onWakeup, this, !glOutput_);
    // Whatever ends the open with an error leaves no engine behind (one stuck in a read is
    // abandoned to a thread of its own before).
    auto leaveNoEngine = qScopeGuard([this] { forgetEngine(); });
    if (!startGlRender())
        startSoftwareRenderer();
    state_ = EngineState();
    endError_.clear();
    lastLogError_.clear();
    soughtToEnd_ = false;
    pauseAsked_ = true;
    startLoading(absolutePath);
    waitUntilLoaded();
    readBackOpenedFile();
    // The first frame may have been drawn before the video's size was known, scaled by the
    // engine rather than converted at that size.
    if (!hasVideo())
        frame_ = QImage();
    else
        redrawAtRenderSize();
    leaveNoEngine.dismiss();
    setMode(Mode::Stopped);
}

void MpvDevice::startSoftwareRenderer() {
    renderer_ = std::make_unique<MpvRenderer>(engine_->render(), [this] { onFrameReady(); });
    applyRenderSize();
    // Only now: the renderer then outlives the callback, which detachEngine stops before the
    // renderer goes.
    engine_->setRenderUpdate(&onRenderUpdate, renderer_.get());
    // An update the engine told before reached no one.
    renderer_->requestUpdate();
}

void MpvDevice::startLoading(const QString& absolutePath) {
    const QByteArray path = absolutePath.toUtf8();
    const char* command[] = {"loadfile", path.constData(), nullptr};
    mpv_node result;
    if (mpv_command_ret(engine_->handle(), command, &result) < 0)
        throw EMCIDeviceError(QStringLiteral("The file could not be opened"));
    entryId_ = -1;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                entryId_ = result.u.list->values[i].u.int64;
        }
    }
    mpv_free_node_contents(&result);
}

void MpvDevice::waitUntilLoaded() {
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
    // The restart comes once the video's first frame is out and the sound has filled its
    // output, or once each has ended without. With neither out, the engine would end the file
    // as having nothing to play; keep-open holds it at its end instead, and tells no failure.
    if (waited == WaitResult::Done && !readFlag(MpvProperty::VideoOutputConfigured, false) &&
        !hasValue(MpvProperty::AudioOutputParams)) {
        endError_ = readable(mpv_error_string(MPV_ERROR_NOTHING_TO_PLAY));
        waited = WaitResult::Failed;
    }
    if (waited == WaitResult::TimedOut) {
        MpvEngine::abandon(detachEngine());
        throw EMCIDeviceError(QStringLiteral("The file could not be opened in time"));
    }
    if (waited == WaitResult::Failed) {
        QString text =
            endError_.isEmpty() ? QStringLiteral("The file could not be opened") : endError_;
        if (!lastLogError_.isEmpty())
            text += QStringLiteral(": ") + lastLogError_;
        frame_ = QImage();
        throw EMCIDeviceError(text);
    }
}

// The facts of a file just loaded are read once: their change events may still be on their
// way when the first frame stands.
void MpvDevice::readBackOpenedFile() {
    const QSize size(int(readInteger(MpvProperty::VideoWidth)),
                     int(readInteger(MpvProperty::VideoHeight)));
    videoSize_ = size.isEmpty() ? QSize() : size;
    applyRenderSize();
    state_.duration = readNumber(MpvProperty::Duration, 0.0);
    state_.timePos = 0.0;
}

void MpvDevice::close() {
    if (!engine_)
        return;
    forgetEngine();
    state_ = EngineState();
    videoSize_ = QSize();
    soughtToEnd_ = false;
    frame_ = QImage();
    setMode(Mode::NotReady);
}

void MpvDevice::setMode(Mode mode) {
    if (mode_ == mode)
        return;
    mode_ = mode;
    if (mode_ == Mode::Playing)
        pauseCheck_.start();
    else
        pauseCheck_.stop();
    emit modeChanged();
}

// The engine has applied the change when the call returns true: not awaited, as the engine
// merges quick changes into no event at all. A refused change leaves the pause asked as it was.
bool MpvDevice::setPause(bool paused) {
    int value = paused ? 1 : 0;
    if (mpv_set_property(engine_->handle(), MpvProperty::Pause, MPV_FORMAT_FLAG, &value) < 0)
        return false;
    pauseAsked_ = paused;
    return true;
}

bool MpvDevice::play() {
    if (!engine_ || state_.ended || atEnd() || !setPause(false))
        return false;
    setMode(Mode::Playing);
    return true;
}

bool MpvDevice::pause() {
    if (!engine_ || mode_ != Mode::Playing || !setPause(true))
        return false;
    // The end may have come meanwhile: then the device has already stopped.
    drainEvents();
    if (mode_ == Mode::Playing)
        setMode(Mode::Paused);
    return true;
}

bool MpvDevice::resume() {
    if (!engine_ || mode_ != Mode::Paused || state_.ended || atEnd() || !setPause(false))
        return false;
    setMode(Mode::Playing);
    return true;
}

bool MpvDevice::seek(std::int32_t ms) {
    if (!engine_ || state_.ended)
        return false;
    drainEvents();
    const std::int32_t total = length();
    const std::int32_t clamped = std::clamp(ms, 0, total);
    const QByteArray target = QByteArray::number(clamped / 1000.0, 'f', 3);
    // The pause goes right before the seek: with time in between the engine asks for the
    // current frame to be drawn again, a frame's render lost before the sought one. Refused, the
    // video would play on from the sought place while the device stood.
    if (!setPause(true))
        return false;
    const char* command[] = {"seek", target.constData(), "absolute+exact", nullptr};
    const std::uint64_t framesBefore = newFrames_;
    if (mpv_command(engine_->handle(), command) < 0)
        return false;
    const WaitResult waited = waitFor(kCommandTimeout, [](const mpv_event& e) {
        return e.event_id == MPV_EVENT_PLAYBACK_RESTART;
    });
    if (waited == WaitResult::Done && hasVideo())
        waitForNewFrame(framesBefore);
    if (waited == WaitResult::Done) {
        // The change events of the seek may still be on their way.
        state_.timePos = readNumber(MpvProperty::TimePos, clamped / 1000.0);
        state_.eofReached = readFlag(MpvProperty::EofReached, false);
        state_.pausedAtEnd = false;
    }
    soughtToEnd_ = waited == WaitResult::Done && total > 0 && clamped == total;
    setMode(Mode::Stopped);
    return waited == WaitResult::Done;
}

std::int32_t MpvDevice::position() const {
    if (!engine_)
        return 0;
    const std::int32_t total = length();
    if (atEnd())
        return total;
    return std::min(toMs(state_.timePos), total);
}

std::int32_t MpvDevice::length() const {
    return engine_ ? toMs(state_.duration) : 0;
}

void MpvDevice::setOutputSize(QSize size) {
    outputSize_ = size;
    if (!engine_)
        return;
    applyRenderSize();
    if (hasVideo() && frame_.size() != renderSize())
        redrawAtRenderSize();
}

int MpvDevice::droppedFrames() const {
    return int(readInteger(MpvProperty::FrameDrops) + readInteger(MpvProperty::DecoderFrameDrops) +
               readInteger(MpvProperty::DelayedFrames));
}

void MpvDevice::drainEvents() {
    while (engine_) {
        const mpv_event* event = mpv_wait_event(engine_->handle(), 0);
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
        state_.ended = true;
        if (end->reason == MPV_END_FILE_REASON_ERROR)
            endError_ = readable(mpv_error_string(end->error));
        // A failure while playing just stops the device.
        if (mode_ != Mode::NotReady)
            setMode(Mode::Stopped);
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE:
        noteProperty(event);
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        if (event.error >= 0)
            noteProperty(event);
        break;
    default:
        break;
    }
}

// A property that has no value now (time-pos while seeking) keeps its last one.
void MpvDevice::noteProperty(const mpv_event& event) {
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    const auto is = [property](const char* name) { return qstrcmp(property->name, name) == 0; };
    if (is(MpvProperty::AudioOutput)) {
        noteAudioOutput(property->format == MPV_FORMAT_STRING
                            ? *static_cast<const char* const*>(property->data)
                            : nullptr);
        return;
    }
    if (property->format == MPV_FORMAT_FLAG) {
        const bool value = *static_cast<const int*>(property->data) != 0;
        if (is(MpvProperty::EofReached)) {
            state_.eofReached = value;
            if (value && mode_ == Mode::Playing)
                setMode(Mode::Stopped);
        } else if (is(MpvProperty::Pause) && value && !pauseAsked_ &&
                   readFlag(MpvProperty::Pause, false)) {
            // Read again: a pause the device asked for before may still be on its way.
            state_.pausedAtEnd = true;
            if (mode_ == Mode::Playing)
                setMode(Mode::Stopped);
        }
    } else if (property->format == MPV_FORMAT_DOUBLE) {
        const double value = *static_cast<const double*>(property->data);
        if (is(MpvProperty::TimePos))
            state_.timePos = value;
        else if (is(MpvProperty::Duration))
            state_.duration = value;
    }
}

void MpvDevice::noteAudioOutput(const char* driver) {
    const QByteArray output(driver);
    if (!output.isEmpty() && output != kNullAudioOutput) {
        state_.hadRealAudioOutput = true;
        audioLost_ = false;
        audioRetry_.stop();
        audioRetry_.setInterval(kAudioRetryFirst);
    } else if (output == kNullAudioOutput) {
        // A file that started on the null output (no sound server at all, or tests asking for
        // it) lost nothing.
        if (state_.hadRealAudioOutput)
            audioLost_ = true;
        if (audioLost_ && !audioRetry_.isActive())
            audioRetry_.start();
    }
    state_.audioOutput = output;
}

// Each try ends on the null output again while the server is away, told as a change that may
// merge into none: the tries go on by the timer, not by that change.
void MpvDevice::retryAudioOutput() {
    // No sound track plays now, or a real output came back meanwhile.
    if (!engine_ || state_.audioOutput != kNullAudioOutput) {
        audioRetry_.stop();
        return;
    }
    // A try while no server listens would only cost the playing file its third of a second.
    if (!soundServerMayAnswer())
        return;
    const char* command[] = {"ao-reload", nullptr};
    mpv_command_async(engine_->handle(), 0, command);
    audioRetry_.setInterval(std::min(audioRetry_.intervalAsDuration() * 2, kAudioRetryLast));
}

// Takes the frames drawn meanwhile as it waits, so that the frame a wait was for (the first,
// the sought one) is the device's when the wait ends. The window answers meanwhile: a slow file
// (one still being written, a stuck mount) holds the engine for seconds.
template <class Match> MpvDevice::WaitResult MpvDevice::waitFor(milliseconds bound, Match match) {
    const Clock::time_point deadline = Clock::now() + bound;
    const std::unique_ptr<MediaHost::Wait> wait = host_.beginWait();
    while (engine_) {
        takeFrame();
        // Every event come so far, then the window's turn; the engine's callbacks post to the
        // UI thread, which ends that turn.
        for (const mpv_event* event = mpv_wait_event(engine_->handle(), 0);
             event->event_id != MPV_EVENT_NONE; event = mpv_wait_event(engine_->handle(), 0)) {
            handleEvent(*event);
            if (match(*event))
                return WaitResult::Done;
            if (state_.ended)
                return WaitResult::Failed;
        }
        if (Clock::now() >= deadline)
            return WaitResult::TimedOut;
        wait->answerUntil(deadline);
    }
    return WaitResult::Failed;
}

void MpvDevice::takeFrame() {
    if (glRenderer_) {
        takeGlFrame();
        return;
    }
    if (!renderer_)
        return;
    std::optional<MpvRenderer::Frame> frame = renderer_->take();
    if (!frame)
        return;
    frame_ = std::move(frame->image);
    if (frame->newFrame)
        ++newFrames_;
    emit frameRendered(frame->newFrame);
}

// The engine tells of a restart once the sought frame is drawn, but the renderer may not have
// handed it over yet.
void MpvDevice::waitForNewFrame(std::uint64_t since) {
    const Clock::time_point deadline = Clock::now() + kFrameAfterRestart;
    const std::unique_ptr<MediaHost::Wait> wait = host_.beginWait();
    while ((renderer_ || glRenderer_) && newFrames_ == since && Clock::now() < deadline) {
        takeFrame();
        if (newFrames_ == since)
            wait->answerUntil(deadline);
    }
}

void MpvDevice::redrawAtRenderSize() {
    if (glRenderer_) {
        // The output draws at its own size: the frame it has is only drawn again.
        glOutput_->frameDue();
        emit frameRendered(false);
        return;
    }
    renderer_->redrawNow();
    takeFrame();
}

void MpvDevice::applyRenderSize() {
    if (!renderer_)
        return;
    renderer_->setSize(renderSize(), sourceSize());
}

// The engine only converts the video's own frames and leaves the scaling to the renderer: a
// conversion alone is several times faster than the engine's scaler. Also for a video larger
// than the screens: bringing it down to them first would cost the engine's scaler again, and
// the one frame held at the video's size is a fraction of the frames the decoder holds.
QSize MpvDevice::sourceSize() const {
    return videoSize_.isEmpty() ? renderSize() : videoSize_;
}

QSize MpvDevice::renderSize() const {
    if (!outputSize_.isEmpty())
        return outputSize_;
    if (!videoSize_.isEmpty())
        return videoSize_;
    // Still opening: the size is read once the file has loaded, not asked of the engine now
    // (that waits for the engine, a fifth of a second lost). No one sees this frame: open
    // draws it again at the video's own size.
    return QSize(16, 16);
}

bool MpvDevice::readFlag(const char* name, bool fallback) const {
    int value = 0;
    if (!engine_ || mpv_get_property(engine_->handle(), name, MPV_FORMAT_FLAG, &value) < 0)
        return fallback;
    return value != 0;
}

bool MpvDevice::hasValue(const char* name) const {
    char* value = engine_ ? mpv_get_property_string(engine_->handle(), name) : nullptr;
    const bool has = value != nullptr;
    mpv_free(value);
    return has;
}

double MpvDevice::readNumber(const char* name, double fallback) const {
    double value = 0.0;
    if (!engine_ || mpv_get_property(engine_->handle(), name, MPV_FORMAT_DOUBLE, &value) < 0)
        return fallback;
    return value;
}

std::int64_t MpvDevice::readInteger(const char* name) const {
    std::int64_t value = 0;
    if (!engine_ || mpv_get_property(engine_->handle(), name, MPV_FORMAT_INT64, &value) < 0)
        return 0;
    return value;
}

bool MpvDevice::startGlRender() {
    if (!glOutput_)
        return false;
    if (glOutput_->makeCurrent()) {
        // Not from inside the output's paint, which told it.
        glRenderer_ = MpvGlRenderer::create(
            engine_->handle(), *glOutput_, [this] { onFrameReady(); },
            [this] {
                QMetaObject::invokeMethod(
                    this, [this] { leaveGlPath(); }, Qt::QueuedConnection);
            });
        glOutput_->doneCurrent();
    }
    if (glRenderer_) {
        glOutput_->setRenderer(glRenderer_.get());
        // The engine tells no update before its first frame.
        return true;
    }
    // No GL context, or one the render API does not start on: the software path takes over,
    // for this file and the next ones, with no box.
    giveUpGlOutput();
    engine_->startSoftwareRender();
    return false;
}

void MpvDevice::giveUpGlOutput() {
    glOutput_->giveUp();
    glOutput_ = nullptr;
}

// The output's GL context went while a file was open: the software path takes the file over
// where it is, playing or not, with no box, and keeps the next ones.
void MpvDevice::leaveGlPath() {
    if (!glRenderer_)
        return;
    // Freed under a video it draws, the render API ends the video track as failed, and a file
    // without sound with it: the track is let go first and taken up again on the software
    // path, where the engine shows the frame at the position it has.
    const std::int64_t track = readInteger(MpvProperty::VideoTrack);
    mpv_set_property_string(engine_->handle(), MpvProperty::VideoTrack, "no");
    releaseGlRender();
    giveUpGlOutput();
    try {
        engine_->startSoftwareRender();
    } catch (const EMCIDeviceError&) {
        // Only out of memory; the sound plays on over the panel's face.
        frame_ = QImage();
        emit frameRendered(false);
        return;
    }
    startSoftwareRenderer();
    std::int64_t again = track;
    mpv_set_property(engine_->handle(), MpvProperty::VideoTrack, MPV_FORMAT_INT64, &again);
    redrawAtRenderSize();
}

// With the output's GL context current, which the render API needs to free its own; a context
// already lost leaves nothing of it to free.
void MpvDevice::releaseGlRender() {
    if (!glRenderer_)
        return;
    glOutput_->setRenderer(nullptr);
    const bool current = glOutput_->makeCurrent();
    glRenderer_.reset();
    if (current)
        glOutput_->doneCurrent();
}

void MpvDevice::takeGlFrame() {
    const std::optional<bool> newFrame = glRenderer_->takeUpdate();
    // Also without a frame: a paint may have waited for this update to be taken.
    glOutput_->frameDue();
    if (!newFrame)
        return;
    if (*newFrame)
        ++newFrames_;
    emit frameRendered(*newFrame);
}
