/*
 * Plays a file, or lets the window idle, in a child process and reports what was painted in a
 * fixed span. playChildCommand writes the arguments and runPlayChildIfAsked reads them back by
 * position and count, so the two change together. In between, runPlayChild arms two timers, one
 * for each mark, whose callbacks share local counters by reference. A frame is noted when the
 * device renders it and counted when the panel presents it.
 */
#include "PlayChild.h"

#include "DialogDriver.h"
#include "MpvDevice.h"
#include "PlayerWindow.h"
#include "Unit1.h"
#include "VideoPanel.h"
#include "WaylandShmOnly.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

// The calling thread's CPU seconds.
double threadSeconds() {
    // This clock belongs to the calling thread, so a difference means something only when both
    // readings come from the same one; here both are taken in timer callbacks on the application's
    // thread.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct FrameCount {
    int shown = 0;
    int late = 0;
    bool fresh = false;
    Clock::time_point last;
};

int runPlayChild(int argc, char** argv, const char* file, double fps, double span, bool maximised) {
    // As the program starts.
    useShmOnlyOnWayland();
    QApplication app(argc, argv);
    MpvDevice::prepareProcess();
    const PlayerWindow window = showPlayerWindow(maximised);
    if (!window.form)
        return 1;
    MpvDevice* device = window.device;
    TForm1& form = *window.form;
    if (file) {
        acceptNextFileDialog(QString::fromLocal8Bit(file));
        form.Openvideofile1Click();
        // Leaving before any mark is written closes the pipe, and the sampler then returns a
        // Sample that is not ok.
        if (device->mode() != MediaDevice::Mode::Playing)
            return 1;
    }
    // At 25 frames a second the interval is 40 ms, so a gap counts as late above 60 ms.
    const auto lateGap = std::chrono::duration<double>(1.5 / fps);
    FrameCount frames;
    bool counting = false;
    // The flag is only ever raised here: a later render without a new frame must not wipe one
    // still waiting to be painted.
    QObject::connect(device, &MediaDevice::frameRendered, &form,
                     [&](bool newFrame) { frames.fresh = frames.fresh || newFrame; });
    form.Panel1->setPresentObserver([&](VideoPanel::Layer, Clock::time_point at) {
        if (!frames.fresh)
            return;
        // Each new frame counts once; repaints of the same one return above and leave the last
        // time alone.
        frames.fresh = false;
        if (counting) {
            ++frames.shown;
            // The first counted frame is not judged, as its gap reaches back before the span.
            if (frames.shown > 1 && at - frames.last > lateGap)
                ++frames.late;
        }
        frames.last = at;
    });
    int droppedAtStart = 0;
    double uiAtStart = 0;
    // Precise: a coarse timer may fire a twentieth of its interval late, and the span would
    // cover more frames than it claims.
    QTimer::singleShot(1000, Qt::PreciseTimer, &app, [&] {
        counting = true;
        droppedAtStart = file ? device->droppedFrames() : 0;
        uiAtStart = threadSeconds();
        // The sampler pings an X window from outside; a Wayland one has no such ping.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            std::printf("start %llu\n",
                        static_cast<unsigned long long>(form.windowHandle()->winId()));
        else
            std::printf("start\n");
        // Stdout is a pipe here and so buffered in full; unflushed, the mark would reach the
        // sampler late and shift its readings.
        std::fflush(stdout);
    });
    // Counted from now like the first timer, not from the start mark: a span of 20 fires at 21 s,
    // 20 s after it.
    QTimer::singleShot(int((1 + span) * 1000), Qt::PreciseTimer, &app, [&] {
        const int dropped = file ? device->droppedFrames() - droppedAtStart : 0;
        // In device pixels, the size a reference player's window needs to do the same work.
        const QSize panel =
            (QSizeF(form.Panel1->size()) * form.Panel1->devicePixelRatioF()).toSize();
        std::printf("stop %d %d %d %dx%d %s %.4f\n", frames.shown, frames.late, dropped,
                    panel.width(), panel.height(),
                    form.Panel1->videoDrawnBySurface() ? "gl" : "software",
                    threadSeconds() - uiAtStart);
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}

} // namespace

std::vector<std::string> playChildCommand(const std::string& self, const QString& file, double fps,
                                          double span, bool maximised) {
    const std::string window = maximised ? "1" : "0";
    if (file.isEmpty())
        return {self, "--idle", std::to_string(span), window};
    return {self, "--play", file.toStdString(), std::to_string(fps), std::to_string(span), window};
}

std::optional<int> runPlayChildIfAsked(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--play" && argc == 6)
        return runPlayChild(argc, argv, argv[2], std::atof(argv[3]), std::atof(argv[4]),
                            std::string(argv[5]) == "1");
    // No file means no frame rate in the arguments; the 30 only gives the late gap a value.
    if (mode == "--idle" && argc == 4)
        return runPlayChild(argc, argv, nullptr, 30, std::atof(argv[2]),
                            std::string(argv[3]) == "1");
    return std::nullopt;
}
