// The picture's flashes in the real main window over a 25 fps and a 30 fps video, measured
// from the panel's own paint times: how many showed, how long each stayed on screen, and how
// evenly the reloads came.

#include "Affinity.h"
#include "DialogDriver.h"
#include "FlashRecorder.h"
#include "MpvDevice.h"
#include "PlayerWindow.h"
#include "Stats.h"
#include "Unit1.h"
#include "VideoFixtures.h"
#include "VideoPanel.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kReloadPeriodMs = 1000.0;
constexpr double kVisibleTolerance = 0.10;
constexpr double kVisibleShare = 0.95;
constexpr double kPeriodSlackMs = 2.0;

struct Clip {
    int fps;
    QString path;
};

// Waits for the video to play to its end: the device leaves Playing.
void playToEnd(MediaDevice& device, double seconds) {
    QEventLoop loop;
    QObject::connect(&device, &MediaDevice::modeChanged, &loop, [&] {
        if (device.mode() != MediaDevice::Mode::Playing)
            loop.quit();
    });
    QTimer::singleShot(int((seconds + 20) * 1000), &loop, &QEventLoop::quit);
    if (device.mode() == MediaDevice::Mode::Playing)
        loop.exec();
}

void printPhase(int fps, const FlashRecorder::Result& r, const std::vector<double>& framesMs,
                int dropped) {
    const double interval = 1000.0 / fps;
    const auto within = std::count_if(r.visibleMs.begin(), r.visibleMs.end(), [&](double v) {
        return std::abs(v - interval) <= kVisibleTolerance * interval;
    });
    const double share = r.shown ? double(within) / r.shown : 0.0;
    const double periodP95 = percentile(r.periodMs, 95);
    std::printf("\n== %d fps, frame interval %.1f ms ==\n", fps, interval);
    std::printf("%-34s %10s %10s %7s\n", "", "measured", "reference", "ratio");
    std::printf("%-34s %10d\n", "flashes due (reloads)", r.due);
    std::printf("%-34s %10d %10d\n", "shown", r.shown, r.due);
    std::printf("%-34s %10d %10d %7s  %s\n", "missed", r.missed, 0, "",
                r.missed == 0 ? "PASS" : qPrintable(QStringLiteral("MISS by %1").arg(r.missed)));
    for (const double p : {5.0, 50.0, 95.0}) {
        const double v = percentile(r.visibleMs, p);
        std::printf("%-34s %10.1f %10.1f %7.2f\n",
                    qPrintable(QStringLiteral("visible time p%1 ms").arg(p)), v, interval,
                    v / interval);
    }
    for (const double p : {5.0, 50.0, 95.0}) {
        const double v = percentile(framesMs, p);
        std::printf("%-34s %10.1f %10.1f %7.2f\n",
                    qPrintable(QStringLiteral("  new frame to new frame p%1 ms").arg(p)), v,
                    interval, v / interval);
    }
    std::printf("%-34s %9.1f%% %9.0f%% %7s  %s\n", "visible within +-10% of a frame", share * 100,
                kVisibleShare * 100, "",
                qPrintable(verdictAtLeast(share * 100, kVisibleShare * 100, 1, "%")));
    std::printf("%-34s %10.1f %10.1f %7.3f\n", "reload period p50 ms", percentile(r.periodMs, 50),
                kReloadPeriodMs, percentile(r.periodMs, 50) / kReloadPeriodMs);
    std::printf(
        "%-34s %10.1f %10.1f %7.3f  %s\n", "reload period p95 ms", periodP95, kReloadPeriodMs,
        periodP95 / kReloadPeriodMs,
        qPrintable(verdictAtMost(std::abs(periodP95 - kReloadPeriodMs), kPeriodSlackMs, 1, " ms")));
    std::printf("%-34s %10d\n", "frames dropped by the engine", dropped);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MpvDevice::prepareProcess();
    const double seconds = argc > 1 ? std::atof(argv[1]) : 72.0;
    QTemporaryDir dir;
    std::vector<Clip> clips;
    for (const int fps : {25, 30}) {
        const QString path = dir.filePath(QStringLiteral("clip-%1fps.avi").arg(fps));
        if (!VideoFixtures::makeClip(
                path, {QStringLiteral("testsrc2=s=640x360:r=%1:d=%2").arg(fps).arg(seconds)},
                {"-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj420p"}))
            return 1;
        clips.push_back({fps, path});
    }
    const QString picture = dir.filePath(QStringLiteral("picture.bmp"));
    QImage image(640, 360, QImage::Format_RGB888);
    image.fill(Qt::magenta);
    if (!image.save(picture, "BMP"))
        return 1;

    const PlayerWindow window = showPlayerWindow();
    if (!window.form)
        return 1;
    MpvDevice* device = window.device;
    TForm1& form = *window.form;

    FlashRecorder recorder;
    std::vector<Clock::time_point> newFrames;
    form.Panel1->setPresentObserver(
        [&](VideoPanel::Layer top, Clock::time_point at) { recorder.onPaint(top, at); });
    // A reload's tick brings the counter to 25, where it stays while the picture is decoded;
    // its tick's start is the reload's moment.
    const std::function<void()> tick = form.Timer1.OnTimer;
    form.Timer1.OnTimer = [&form, &recorder, tick] {
        const Clock::time_point at = Clock::now();
        tick();
        if (form.FrameCounter == 25)
            recorder.onReload(at);
    };
    // The frames' own rhythm, the yardstick of a flash's time on screen.
    QObject::connect(device, &MediaDevice::frameRendered, &form, [&](bool newFrame) {
        if (newFrame)
            newFrames.push_back(Clock::now());
    });

    std::printf("flash: 640x360 MJPEG AVI, %.0f s each, panel %dx%d, %s, %s\n", seconds,
                form.Panel1->width(), form.Panel1->height(), qPrintable(affinityLine()),
                qPrintable(loadLine()));
    bool pictureChosen = false;
    for (const Clip& clip : clips) {
        acceptNextFileDialog(clip.path);
        form.Openvideofile1Click();
        const Clock::time_point start = Clock::now();
        newFrames.clear();
        if (!pictureChosen) {
            acceptNextFileDialog(picture);
            form.Open25image1Click();
            pictureChosen = true;
        }
        playToEnd(*device, seconds);
        const Clock::time_point end = Clock::now();
        std::vector<double> framesMs;
        for (std::size_t i = 1; i < newFrames.size(); ++i)
            if (newFrames[i - 1] > start + 1s && newFrames[i] < end - 300ms)
                framesMs.push_back(
                    std::chrono::duration<double, std::milli>(newFrames[i] - newFrames[i - 1])
                        .count());
        // The first second settles the new file; the last moments may end the video mid-flash.
        printPhase(clip.fps, recorder.between(start + 1500ms, end - 300ms, 300ms), framesMs,
                   device->droppedFrames());
    }
    return 0;
}
