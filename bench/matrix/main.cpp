// Playback across the matrix of clip sizes, rates, content and windows on the screen this run
// has: the player's CPU (with the X server's share) and peak memory against the decode floor
// (mpv --vo=null) and beside mpv --vo=x11 in a window of the panel's size, all sampled over
// the same span after a second of playing; frames shown and late, and the longest block of the
// window's event loop beside the same with no video.
//   bench_matrix [--quick] WIDTHxHEIGHT     (the screen of the X display it runs on)

#include "Affinity.h"
#include "Cells.h"
#include "PlayChild.h"
#include "Sides.h"
#include "Stats.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

namespace {

constexpr double kBlockLimitMs = 8.0;

struct Setup {
    QSize screen;
    double span = 10;
};

QString verdictFor(double value, double limit, bool ok) {
    return ok ? verdictAtMost(value, limit) : QStringLiteral("MISS (failed)");
}

void printHeader() {
    std::printf("%-18s %-11s %-10s %7s | %7s %6s %6s %-17s | %7s %6s %6s | %7s %6s %-17s | "
                "%11s | %9s | %11s | %8s\n",
                "clip", "window", "panel", "floor s", "player", "+X", "x", "CPU verdict", "x11+X",
                "x", "p/x11", "MiB", "x", "memory verdict", "shown p/x11", "late p/x11",
                "engine p/x11", "block ms");
}

void printCell(const Setup& setup, const ClipSpec& clip, const WindowSpec& window,
               const Sample& floor, const Sample& player, const Sample& x11) {
    const bool ok = floor.ok && player.ok;
    const double floorCpu = floor.cpuSeconds;
    const double ratio = ok ? player.totalSeconds() / floorCpu : 0;
    const double x11Ratio = x11.ok ? x11.totalSeconds() / floorCpu : 0;
    const double limit = cpuLimit(setup.screen, window);
    QString cpu = verdictFor(ratio, limit, ok);
    // On a 4K screen the player must also stay within a third of mpv's own output.
    const bool fourKMax = window.maximised && setup.screen.width() >= 3840;
    if (fourKMax && ok && x11.ok && player.totalSeconds() > x11.totalSeconds() / 3)
        cpu += QStringLiteral(" >x11/3");
    const double memRatio = ok ? player.peakMiB / floor.peakMiB : 0;
    const double memLimit = memoryLimit(setup.screen, window);
    const QString memory = memLimit > 0 ? verdictFor(memRatio, memLimit, ok) : QStringLiteral("-");
    const int shown = player.report.value(0).toInt();
    const int late = player.report.value(1).toInt();
    const double block = player.report.value(3).toDouble();
    const int x11Shown = x11.report.value(0).toInt();
    const int x11Late = x11.report.value(1).toInt();
    // The engine's own count of frames dropped or shown late, alike for both: the gaps above
    // also count the frames a decoder that cannot keep up never made.
    const int engineLate = player.report.value(2).toInt();
    const int x11EngineLate = x11Late + x11.report.value(2).toInt();
    std::printf(
        "%-18s %-11s %-10s %7.2f | %7.2f %6.2f %6.2f %-17s | %7.2f %6.2f %6.2f | %7.1f "
        "%6.2f %-17s | %5d/%-5d | %4d/%-4d | %5d/%-5d | %8.1f\n",
        qPrintable(clip.name), qPrintable(window.name()),
        qPrintable(player.report.value(4, QStringLiteral("?"))), floorCpu, player.cpuSeconds,
        player.xServerSeconds, ratio, qPrintable(cpu), x11.totalSeconds(), x11Ratio,
        x11.ok ? player.totalSeconds() / x11.totalSeconds() : 0, player.peakMiB, memRatio,
        qPrintable(memory), shown, x11Shown, late, x11Late, engineLate, x11EngineLate, block);
    // The heaviest clip carries the targets for the window's event loop and for overload.
    if (clip.size.height() >= 2160 && clip.fps >= 60 && ok && x11.ok) {
        QStringList notes;
        if (window.maximised)
            notes << QStringLiteral("block <= %1 ms: %2")
                         .arg(kBlockLimitMs)
                         .arg(verdictAtMost(block, kBlockLimitMs, 1, QStringLiteral(" ms")));
        notes << QStringLiteral("late <= x11's: %1").arg(verdictAtMost(late, x11Late, 0));
        notes << QStringLiteral("shown >= x11's: %1").arg(verdictAtLeast(shown, x11Shown, 0));
        std::printf("%-18s   %s\n", "", qPrintable(notes.join(QStringLiteral("; "))));
    }
    std::fflush(stdout);
}

int runMatrix(const Setup& setup, bool quick) {
    QTemporaryDir temporary;
    const QString clipDir = qEnvironmentVariableIsSet("ORVANE_CLIP_DIR")
                                ? qEnvironmentVariable("ORVANE_CLIP_DIR")
                                : temporary.path();
    QDir().mkpath(clipDir);
    const std::vector<WindowSpec> windows = matrixWindows(setup.screen, quick);
    std::printf("matrix: screen %dx%d, span %.0f s after 1 s of playing, %s, %s\n",
                setup.screen.width(), setup.screen.height(), setup.span, qPrintable(affinityLine()),
                qPrintable(loadLine()));
    if (!qEnvironmentVariableIsSet("ORVANE_XSERVER_PID"))
        std::printf("(no ORVANE_XSERVER_PID: the X server's share is not counted)\n");
    for (const WindowSpec& window : windows) {
        const Sample idle = samplePlayer({}, 30, setup.span, window.maximised, window.scale);
        std::printf("no video, %s: longest event-loop block %.1f ms\n", qPrintable(window.name()),
                    idle.ok ? idle.report.value(3).toDouble() : -1.0);
    }
    printHeader();
    for (const ClipSpec& clip : matrixClips(quick)) {
        const QString file = makeMatrixClip(clipDir, clip, setup.span);
        if (file.isEmpty()) {
            std::printf("%s: ffmpeg could not make the clip\n", qPrintable(clip.name));
            continue;
        }
        const Sample floor = sampleMpv(file, "null", {}, setup.span);
        for (const WindowSpec& window : windows) {
            const Sample player =
                samplePlayer(file, clip.fps, setup.span, window.maximised, window.scale);
            const Sample x11 = sampleMpv(file, "x11", player.report.value(4), setup.span);
            printCell(setup, clip, window, floor, player, x11);
        }
    }
    std::printf("load at the end: %s\n", qPrintable(loadLine()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> child = runPlayChildIfAsked(argc, argv))
        return *child;
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool quick = mode == "--quick";
    const char* screen = argv[quick ? 2 : 1];
    if (argc != (quick ? 3 : 2) || !screen) {
        std::fprintf(stderr, "usage: %s [--quick] WIDTHxHEIGHT\n", argv[0]);
        return 2;
    }
    Setup setup;
    const QStringList size = QString::fromLatin1(screen).split(QLatin1Char('x'));
    setup.screen = QSize(size.value(0).toInt(), size.value(1).toInt());
    setup.span = quick ? 4 : 10;
    return runMatrix(setup, quick);
}
