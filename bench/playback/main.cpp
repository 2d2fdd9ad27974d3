// Plays a 1080p clip in the player's own main window and measures it against mpv itself on
// the same clip in the same run; then times opening each test fixture against the same open
// done straight through libmpv.

#include "Affinity.h"
#include "BoundaryMediaHost.h"
#include "DialogDriver.h"
#include "EngineOptions.h"
#include "Measure.h"
#include "MpvDevice.h"
#include "PlayerWindow.h"
#include "RawMpvEngine.h"
#include "Stats.h"
#include "Unit1.h"
#include "VideoFixtures.h"
#include "VideoPanel.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr double kTarget = 1.15;
constexpr double kOpenTarget = 1.1;
constexpr int kClipSeconds = 10;

// The child that plays: the main window as the program builds it, the clip opened through
// its menu handler; prints the dropped frames and the panel's size on stdout at the end.
int playChild(int argc, char** argv) {
    QApplication app(argc, argv);
    MpvDevice::prepareProcess();
    const PlayerWindow window = showPlayerWindow();
    if (!window.form)
        return 1;
    MpvDevice* device = window.device;
    TForm1& form = *window.form;
    acceptNextFileDialog(QString::fromLocal8Bit(argv[2]));
    form.Openvideofile1Click();
    if (device->mode() != MediaDevice::Mode::Playing)
        return 1;
    QObject::connect(device, &MediaDevice::modeChanged, &app, [&] {
        if (device->mode() == MediaDevice::Mode::Playing)
            return;
        std::printf("%d %dx%d\n", device->droppedFrames(), form.Panel1->width(),
                    form.Panel1->height());
        app.quit();
    });
    QTimer::singleShot((kClipSeconds + 30) * 1000, &app, [&] { app.exit(1); });
    return app.exec();
}

void playback(const char* self, const std::string& file) {
    const Run floor =
        measure({"mpv", "--no-config", "--ao=null", "--vo=null", "--really-quiet", file});
    const Run player = measure({self, "--play", file});
    const Run x11 =
        measure({"mpv", "--no-config", "--ao=null", "--vo=x11", "--really-quiet", file});
    const QStringList reported = player.output.trimmed().split(' ');
    const QString panel = reported.value(1, QStringLiteral("?"));
    std::printf("\n== playback ==\n");
    std::printf("%-36s %10s %10s %9s %9s\n", "", "CPU s", "peak MiB", "CPU x", "mem x");
    const auto row = [&](const QString& name, const Run& run) {
        std::printf("%-36s %10.2f %10.1f %9.2f %9.2f%s\n", qPrintable(name), run.cpuSeconds,
                    run.peakMiB, run.cpuSeconds / floor.cpuSeconds, run.peakMiB / floor.peakMiB,
                    run.ok ? "" : "  (failed)");
    };
    row(QStringLiteral("mpv --vo=null (decode floor)"), floor);
    row(QStringLiteral("orvane main window, panel ") + panel, player);
    row(QStringLiteral("mpv --vo=x11"), x11);
    const int dropped = reported.value(0).toInt();
    std::printf("player CPU <= %.2fx floor:    %s\n", kTarget,
                qPrintable(verdictAtMost(player.cpuSeconds / floor.cpuSeconds, kTarget)));
    std::printf("player memory <= %.2fx floor: %s\n", kTarget,
                qPrintable(verdictAtMost(player.peakMiB / floor.peakMiB, kTarget)));
    std::printf("dropped frames: %d  %s\n", dropped,
                !player.ok     ? "MISS (the player failed)"
                : dropped == 0 ? "PASS"
                               : qPrintable(QStringLiteral("MISS by %1").arg(dropped)));
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void openTimes(int argc, char** argv) {
    QApplication app(argc, argv);
    MpvDevice::prepareProcess();
    QTemporaryDir dir;
    using Format = VideoFixtures::Format;
    const std::pair<const char*, Format> fixtures[] = {{"AVI MJPEG", Format::AviMjpeg},
                                                       {"AVI MPEG-4", Format::AviMpeg4},
                                                       {"AVI raw", Format::AviRaw},
                                                       {"MP4 H.264", Format::Mp4H264},
                                                       {"MKV H.264", Format::MkvH264},
                                                       {"WebM VP9", Format::WebmVp9},
                                                       {"WAV", Format::Wav},
                                                       {"Ogg Vorbis", Format::Ogg}};
    // The panel of the default main window.
    const QSize panelSize(697, 433);
    const MpvDeviceOptions options = testEngineOptions();
    constexpr int kRounds = 9;
    std::printf("\n== open, median of %d ==\n", kRounds);
    std::printf("%-12s %10s %10s %7s\n", "fixture", "device ms", "libmpv ms", "ratio");
    for (const auto& [name, format] : fixtures) {
        const QString path = VideoFixtures::makeVideo(dir.path(), QString::fromLatin1(name), format,
                                                      QSize(64, 48), 2.0, 25, {Qt::red, Qt::blue});
        std::vector<double> ours;
        std::vector<double> raw;
        for (int i = 0; i < kRounds; ++i) {
            // A fresh device, as the window has for its first file.
            MpvDevice device(boundaryMediaHost(), options);
            const auto start = std::chrono::steady_clock::now();
            device.open(path);
            device.setOutputSize(panelSize);
            ours.push_back(secondsSince(start) * 1000);
            device.close();
            RawMpvEngine engine(panelSize);
            raw.push_back(engine.open(path) * 1000);
        }
        const double a = percentile(ours, 50);
        const double b = percentile(raw, 50);
        std::printf("%-12s %10.1f %10.1f %7.2f  %s\n", name, a, b, a / b,
                    qPrintable(verdictAtMost(a / b, kOpenTarget)));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--play")
        return playChild(argc, argv);
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip-1080p.mp4");
    if (!VideoFixtures::makeClip(
            clip,
            {QStringLiteral("testsrc2=s=1920x1080:r=30:d=%1").arg(kClipSeconds),
             QStringLiteral("sine=frequency=440:duration=%1").arg(kClipSeconds)},
            {"-c:v", "libx264", "-preset", "medium", "-pix_fmt", "yuv420p", "-c:a", "aac",
             "-shortest"}))
        return 1;
    std::printf("clip: 1920x1080 H.264 30 fps %d s, %s, %s, %s\n", kClipSeconds,
                qEnvironmentVariableIsSet("DISPLAY") ? "xcb (Xvfb)" : "offscreen",
                qPrintable(affinityLine()), qPrintable(loadLine()));
    playback(argv[0], clip.toStdString());
    openTimes(argc, argv);
    return 0;
}
