#pragma once

#include "MediaDevice.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class GlVideoOutput;
class MediaHost;
class MpvEngine;
class MpvGlRenderer;
class MpvRenderer;
struct mpv_event;

struct MpvDeviceOptions {
    // Tests and benchmarks need no sound card; the product plays sound.
    bool nullAudio = false;
    // A file that never answers (a FIFO, a stuck mount) must not hang the window.
    std::chrono::milliseconds openTimeout{5000};
};

// The media device over libmpv: one engine instance per opened file, its video drawn by the
// software renderer on a thread of its own and handed to the UI thread as an image, or, given
// a GL output, drawn there through OpenGL. With MpvRenderer and MpvGlRenderer, the only code
// that drives mpv.
class MpvDevice : public MediaDevice {
    Q_OBJECT
public:
    using Options = MpvDeviceOptions;

    // libmpv formats numbers the C way only, and the allocator is told to give freed frames
    // back; the program's entry calls this once, after the application object has taken the
    // user's locale.
    static void prepareProcess();

    // The host outlives the device: the engine's posted calls and the commands' waits go
    // through it.
    explicit MpvDevice(MediaHost& host, Options options = Options(), QObject* parent = nullptr);
    ~MpvDevice() override;
    MpvDevice(const MpvDevice&) = delete;
    MpvDevice& operator=(const MpvDevice&) = delete;

    void open(const QString& absolutePath) override;
    void close() override;
    bool isOpen() const override { return engine_ != nullptr; }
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
    void setGlOutput(GlVideoOutput* output) override { glOutput_ = output; }

    // Frames the engine dropped or showed late while playing.
    int droppedFrames() const;

private:
    enum class WaitResult { Done, Failed, TimedOut };

    // The last value the engine told of each fact the device needs; the device's rules read
    // from here, never from the engine on the tick.
    struct EngineState {
        bool eofReached = false;
        // The engine paused itself while the device had it play: keep-open's pause at the
        // end, which also comes where eof-reached never turns true (a file whose data stops
        // before its declared length, its sound drained while the open waited).
        bool pausedAtEnd = false;
        bool ended = false; // the file's entry ended (an error, or the engine let it go)
        double timePos = 0.0;
        double duration = 0.0;
        // The sound output's driver; empty while there is none, as between two of them.
        QByteArray audioOutput;
        bool hadRealAudioOutput = false;
    };

    static void onWakeup(void* self);
    void onFrameReady();
    void post(std::atomic<bool>& pending, void (MpvDevice::*slot)());
    void drainEvents();
    void takeFrame();
    void redrawAtRenderSize();
    void waitForNewFrame(std::uint64_t since);
    void handleEvent(const mpv_event& event);
    void noteProperty(const mpv_event& event);
    void noteAudioOutput(const char* driver);
    void retryAudioOutput();
    template <class Match> WaitResult waitFor(std::chrono::milliseconds bound, Match match);
    void startLoading(const QString& absolutePath);
    void waitUntilLoaded();
    void readBackOpenedFile();
    std::unique_ptr<MpvEngine> detachEngine();
    void forgetEngine();
    void setMode(Mode mode);
    bool setPause(bool paused);
    bool atEnd() const { return soughtToEnd_ || state_.eofReached || state_.pausedAtEnd; }
    bool readFlag(const char* name, bool fallback) const;
    bool hasValue(const char* name) const;
    double readNumber(const char* name, double fallback) const;
    std::int64_t readInteger(const char* name) const;
    QSize renderSize() const;
    QSize sourceSize() const;
    // Tells the renderer both sizes.
    void applyRenderSize();
    // The OpenGL path: true when the new engine draws into the GL output, false when it was
    // left to the software path (no output, or the output failed, which is then given up).
    bool startGlRender();
    void startSoftwareRenderer();
    void releaseGlRender();
    void giveUpGlOutput();
    void leaveGlPath();
    void takeGlFrame();

    MediaHost& host_;
    Options options_;
    std::unique_ptr<MpvEngine> engine_;
    // Draws the engine's frames off the UI thread; the engine tells it of each frame from its
    // first moment to its last.
    std::unique_ptr<MpvRenderer> renderer_;
    // On the OpenGL path instead of the renderer: drawn on the UI thread in the output's paint.
    GlVideoOutput* glOutput_ = nullptr;
    std::unique_ptr<MpvGlRenderer> glRenderer_;
    std::atomic<bool> wakeupPending_{false};
    std::atomic<bool> framePending_{false};
    std::int64_t entryId_ = -1;
    QString endError_;
    QString lastLogError_;
    EngineState state_;
    Mode mode_ = Mode::NotReady;
    // The pause the device asked for last; the engine starts paused.
    bool pauseAsked_ = true;
    // While playing, the engine is asked now and then, without waiting, whether it paused
    // itself: its change events would merge that pause with the device's play before it into
    // none at all when the end comes within moments, and its eof-reached may not follow.
    QTimer pauseCheck_;
    // The engine's sound fell back to its null output after a real one: the sound server went
    // away, and the engine would play on in silence for good. Its output is opened again now
    // and then, never waited for, until a real one is back; for the next files too.
    bool audioLost_ = false;
    QTimer audioRetry_;
    // A seek to the length stands at the end: the engine shows the last frame there, at that
    // frame's own time, and reaches no end of file while paused.
    bool soughtToEnd_ = false;
    QSize videoSize_;
    QSize outputSize_;
    QImage frame_;
    // New video frames taken so far.
    std::uint64_t newFrames_ = 0;
};
