// Plays a 1080p clip in the player's own main window and measures it against mpv itself on
// the same clip in the same run, all sampled over the same span after a second of playing, the
// X server's share counted for each side with a window; then times opening each test fixture
// against the same open done straight through libmpv.

#include "Affinity.h"
#include "BoundaryMediaHost.h"
#include "DesignedSize.h"
#include "EngineOptions.h"
#include "MpvDevice.h"
#include "PlayChild.h"
#include "RawMpvEngine.h"
#include "Sides.h"
#include "Stats.h"
#include "VideoFixtures.h"

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Bounds both ratios that playback judges, CPU time and peak memory: a floor of 4.00 CPU seconds
// lets the player use up to 4.60.
constexpr double kTarget = 1.15;
constexpr double kOpenTarget = 1.1;
// Handed to all three samples, so their CPU seconds cover equal spans and can be divided by each
// other. The clip's length follows from it: 10 + 3 gives 13 s, which keeps the clip from ending
// inside the span.
constexpr int kSpanSeconds = 10;
// A second of playing before the span and two after it.
constexpr int kClipSeconds = kSpanSeconds + 3;
constexpr int kFps = 30;

// Takes three samples one after another and prints them as multiples of the first, the floor. Only
// the player is judged; the x11 run is there for comparison and its failure shows in its row
// alone.
void playback(const QString& file) {
    // The floor shows nothing, so the X server does no work for it.
    const Sample floor = sampleMpv(file, "null", {}, kSpanSeconds);
    const Sample player = samplePlayer(file, kFps, kSpanSeconds, false);
    // The player has to be sampled before mpv's x11 run, because its report names the panel that
    // is passed on as mpv's window, so both draw at the same size.
    const QString panel = player.report.value(3);
    const Sample x11 = sampleMpv(file, "x11", panel, kSpanSeconds);
    const double floorCpu = floor.cpuSeconds;
    std::printf("\n== playback, %d s after 1 s of playing ==\n", kSpanSeconds);
    std::printf("%-36s %8s %8s %8s %8s %9s %8s\n", "", "CPU s", "+X s", "total s", "CPU x",
                "peak MiB", "mem x");
    // The X server's seconds come in as an argument so that the floor can be charged none. They
    // count in the CPU ratio: 3.00 s of its own plus 0.60 s of the X server over a floor of 3.00 s
    // prints 1.20.
    const auto row = [&](const QString& name, const Sample& run, double xServerSeconds) {
        const double total = run.cpuSeconds + xServerSeconds;
        std::printf("%-36s %8.2f %8.2f %8.2f %8.2f %9.1f %8.2f%s\n", qPrintable(name),
                    run.cpuSeconds, xServerSeconds, total, total / floorCpu, run.peakMiB,
                    run.peakMiB / floor.peakMiB, run.ok ? "" : "  (failed)");
    };
    row(QStringLiteral("mpv --vo=null (decode floor)"), floor, 0);
    row(QStringLiteral("orvane main window, panel ") + panel, player, player.xServerSeconds);
    row(QStringLiteral("mpv --vo=x11, window ") + panel, x11, x11.xServerSeconds);
    std::printf("mpv x11 shm: %s\n", qPrintable(mpvShm(x11)));
    const QString withoutShm = mpvWithoutShmWarning({mpvShm(x11)});
    if (!withoutShm.isEmpty())
        std::printf("%s\n", qPrintable(withoutShm));
    // Both runs go into each ratio, so a failure of either makes the figures meaningless. The
    // divisions are still done, which in floating point yields at worst inf or nan, but the
    // verdict then reads as failed.
    const bool ok = floor.ok && player.ok;
    const double ratio = player.totalSeconds() / floorCpu;
    std::printf("player CPU <= %.2fx floor:    %s (without the X server %.2fx)\n", kTarget,
                ok ? qPrintable(verdictAtMost(ratio, kTarget)) : "MISS (failed)",
                player.cpuSeconds / floorCpu);
    std::printf("player memory <= %.2fx floor: %s\n", kTarget,
                ok ? qPrintable(verdictAtMost(player.peakMiB / floor.peakMiB, kTarget))
                   : "MISS (failed)");
    // toInt gives 0 for text that is no number, so a failed run could look like one without drops.
    // That is why player.ok is asked first below.
    const int dropped = player.report.value(2).toInt();
    std::printf("dropped frames: %d  %s\n", dropped,
                !player.ok     ? "MISS (the player failed)"
                : dropped == 0 ? "PASS"
                               : qPrintable(QStringLiteral("MISS by %1").arg(dropped)));
}

// The steady clock does not jump when the system's time is set, so a span cannot come out
// negative.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Opens each fixture nine times through each side and compares the medians. Unlike the playback
// part it opens the media in this process, so the application object is made here.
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
    const QSize panelSize = DesignedPanelSize;
    // Made once and shared by all rounds, so each device starts from the same settings.
    const MpvDeviceOptions options = testEngineOptions();
    constexpr int kRounds = 9;
    std::printf("\n== open, median of %d ==\n", kRounds);
    std::printf("%-12s %10s %10s %7s\n", "fixture", "device ms", "libmpv ms", "ratio");
    for (const auto& [name, format] : fixtures) {
        // Written once per format and before its rounds, so making the file is in neither side's
        // time and both sides open the same one.
        const QString path = VideoFixtures::makeVideo(dir.path(), QString::fromLatin1(name), format,
                                                      QSize(64, 48), 2.0, 25, {Qt::red, Qt::blue});
        std::vector<double> ours;
        std::vector<double> raw;
        // The two sides take turns within a round, so a change in the machine's load falls on
        // both.
        for (int i = 0; i < kRounds; ++i) {
            // A fresh device, as the window has for its first file.
            MpvDevice device(boundaryMediaHost(), options);
            // The clock starts after the device is built and is read before close, so only open
            // and setOutputSize are counted. The output size belongs to the measured work because
            // the raw engine is given the same size.
            const auto start = std::chrono::steady_clock::now();
            device.open(path);
            device.setOutputSize(panelSize);
            ours.push_back(secondsSince(start) * 1000);
            device.close();
            RawMpvEngine engine(panelSize);
            // open returns its own time in seconds, so building the engine is not counted here
            // either.
            raw.push_back(engine.open(path) * 1000);
        }
        // Medians, so one slow open in nine does not decide the verdict: 11.0 ms against 10.0 ms
        // is a ratio of 1.10, right at the target.
        const double a = percentile(ours, 50);
        const double b = percentile(raw, 50);
        std::printf("%-12s %10.1f %10.1f %7.2f  %s\n", name, a, b, a / b,
                    qPrintable(verdictAtMost(a / b, kOpenTarget)));
    }
}

} // namespace

int main(int argc, char** argv) {
    // This has to come before everything else. When it returns a value, that is the exit code of
    // the process; going on instead would make another clip and start the whole benchmark again.
    if (const std::optional<int> child = runPlayChildIfAsked(argc, argv))
        return *child;
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip-1080p.mp4");
    // Picture and sound are both 13 s long, which at 30 fps makes 390 frames. Without the clip
    // there is nothing to measure, so the run ends here with 1.
    if (!VideoFixtures::makeClip(
            clip,
            {QStringLiteral("testsrc2=s=1920x1080:r=%1:d=%2").arg(kFps).arg(kClipSeconds),
             QStringLiteral("sine=frequency=440:duration=%1").arg(kClipSeconds)},
            {"-c:v", "libx264", "-preset", "medium", "-pix_fmt", "yuv420p", "-c:a", "aac",
             "-shortest"}))
        return 1;
    std::printf("clip: 1920x1080 H.264 %d fps %d s, %s, %s, %s\n", kFps, kClipSeconds,
                qEnvironmentVariableIsSet("DISPLAY") ? "xcb (Xvfb)" : "offscreen",
                qPrintable(affinityLine()), qPrintable(loadLine()));
    // Only a notice: the run goes on, and the totals then lack that share.
    if (!qEnvironmentVariableIsSet("ORVANE_XSERVER_PID"))
        std::printf("(no ORVANE_XSERVER_PID: the X server's share is not counted)\n");
    playback(clip);
    openTimes(argc, argv);
    // A MISS is only printed; the exit code stays 0 whatever the verdicts say.
    return 0;
}
