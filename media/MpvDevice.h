#pragma once

#include "MediaDevice.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

struct MpvDeviceOptions {
    // Tests and benchmarks need no sound card; the product plays sound.
    bool nullAudio = false;
    // A file that never answers (a FIFO, a stuck mount) must not hang the window.
    std::chrono::milliseconds openTimeout{5000};
};

// The media device over libmpv: one engine instance per opened file, its video rendered by
// the software renderer into an image on the UI thread. The only class that calls mpv_*.
class MpvDevice : public MediaDevice {
    Q_OBJECT
public:
    using Options = MpvDeviceOptions;

    explicit MpvDevice(Options options = Options(), QObject* parent = nullptr);
    ~MpvDevice() override;
    MpvDevice(const MpvDevice&) = delete;
    MpvDevice& operator=(const MpvDevice&) = delete;

    void open(const QString& absolutePath) override;
    void close() override;
    bool isOpen() const override { return handle_ != nullptr; }
    bool hasVideo() const override { return !videoSize_.isEmpty(); }
    QSize videoSize() const override { return videoSize_; }

    Mode mode() const override { return mode_; }
    bool play() override;
    bool pause() override;
    bool resume() override;
    std::int32_t position() const override;
    std::int32_t length() const override;
    bool seek(std::int32_t ms) override;

    void setOutputSize(QSize size) override;
    const QImage& frame() const override { return frame_; }

    // Frames the engine dropped or showed late while playing.
    int droppedFrames() const;

private:
    enum class WaitResult { Done, Failed, TimedOut };
    struct Engine {
        mpv_handle* handle = nullptr;
        mpv_render_context* render = nullptr;
    };

    static void onWakeup(void* self);
    static void onRenderUpdate(void* self);
    void post(std::atomic<bool>& pending, void (MpvDevice::*slot)());
    void wakeWaiter();
    void sleepUntilWoken(std::chrono::microseconds bound);
    void drainEvents();
    void updateRender();
    void renderFrame(bool newFrame);
    void handleEvent(const mpv_event& event);
    template <class Match> WaitResult waitFor(std::chrono::milliseconds bound, Match match);
    Engine createEngine();
    static void destroy(Engine engine);
    void detachEngine();
    void abandonEngine();
    void setMode(Mode mode);
    void setPause(bool paused);
    bool flag(const char* name) const;
    double number(const char* name, double fallback) const;
    std::int64_t integer(const char* name) const;
    QSize renderSize() const;

    Options options_;
    mpv_handle* handle_ = nullptr;
    mpv_render_context* render_ = nullptr;
    // Posted calls carry the generation they were made for; one from an engine already
    // torn down finds a newer generation and does nothing.
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> wakeupPending_{false};
    std::atomic<bool> renderPending_{false};
    // A wait on the UI thread sleeps here and wakes at once for an event or a frame.
    std::mutex wakeMutex_;
    std::condition_variable woken_;
    bool wokenFlag_ = false;
    std::int64_t entryId_ = -1;
    bool ended_ = false;
    QString endError_;
    QString lastLogError_;
    Mode mode_ = Mode::NotReady;
    bool eof_ = false;
    // A seek to the length stands at the end: the engine shows the last frame there, at that
    // frame's own time, and reaches no end of file while paused.
    bool soughtToEnd_ = false;
    bool paused_ = true;
    QSize videoSize_;
    QSize outputSize_;
    std::int32_t length_ = 0;
    mutable std::int32_t lastPosition_ = 0;
    QImage frame_;
};
