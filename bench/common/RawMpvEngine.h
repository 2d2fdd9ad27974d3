#pragma once

#include <QSize>
#include <QString>
#include <condition_variable>
#include <mutex>

struct mpv_handle;
struct mpv_render_context;

// The engine driven straight through libmpv with the device's options, as fast as it can
// answer: it wakes on every event and every frame at once. The yardstick for the device.
class RawMpvEngine {
public:
    explicit RawMpvEngine(QSize outputSize);
    ~RawMpvEngine();
    RawMpvEngine(const RawMpvEngine&) = delete;
    RawMpvEngine& operator=(const RawMpvEngine&) = delete;

    // Seconds from loadfile to the first frame rendered; negative when the file failed.
    double open(const QString& absolutePath);
    // Seconds from the exact seek command to the sought frame rendered; negative on failure.
    double seekExact(double seconds);
    // Plays for about this long, rendering every frame.
    void play(double seconds);

private:
    enum class Until { Loaded, Restarted };
    bool waitFor(Until until, double boundSeconds);
    void waitForWork(double seconds);
    bool renderIfDue();
    bool hasVideo();
    void setPause(bool paused);
    static void wake(void* self);

    QSize size_;
    std::size_t stride_ = 0;
    void* pixels_ = nullptr;
    mpv_handle* handle_ = nullptr;
    mpv_render_context* render_ = nullptr;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool pending_ = false;
};
