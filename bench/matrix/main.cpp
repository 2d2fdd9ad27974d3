// Playback across the matrix of clip sizes, rates, content and windows on the screen this run
// has: the player's CPU (with the X server's share) and peak memory against the decode floor
// (mpv --vo=null) and beside mpv --vo=x11 in a window of the panel's size, all sampled over
// the same span after a second of playing; frames shown and late, and the longest block of the
// window's event loop beside the same with no video.
//   bench_matrix [--quick] WIDTHxHEIGHT     (the screen of the X display it runs on)

#include "Affinity.h"
#include "Cells.h"
#include "PlayChild.h"
#include "Sampler.h"
#include "Stats.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr double kBlockLimitMs = 8.0;
// A run that has not written its marks by then has failed.
constexpr double kRunSlackSeconds = 40.0;

struct Setup {
    QSize screen;
    double span = 10;
    std::string self;
    std::string script;
};

std::string selfPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

std::vector<std::string> scaleEnvironment(const WindowSpec& window) {
    return {"QT_SCALE_FACTOR=" + std::to_string(window.scale)};
}

Sample runPlayer(const Setup& setup, const ClipSpec& clip, const QString& file,
                 const WindowSpec& window) {
    return sampleBetweenMarks({setup.self, "--play", file.toStdString(), std::to_string(clip.fps),
                               std::to_string(setup.span), window.maximised ? "1" : "0"},
                              scaleEnvironment(window), setup.span + kRunSlackSeconds);
}

Sample runMpv(const Setup& setup, const QString& file, const char* vo, const QString& geometry) {
    std::vector<std::string> command = {"mpv",
                                        "--no-config",
                                        "--really-quiet",
                                        "--ao=null",
                                        std::string("--vo=") + vo,
                                        "--script=" + setup.script,
                                        "--script-opts=orvane-span=" + std::to_string(setup.span)};
    if (!geometry.isEmpty()) {
        // Stretched over the panel's own pixels, as the player draws it.
        command.push_back("--keepaspect=no");
        command.push_back("--geometry=" + geometry.toStdString() + "+0+0");
    }
    command.push_back(file.toStdString());
    return sampleBetweenMarks(command, {}, setup.span + kRunSlackSeconds);
}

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
        const Sample idle = sampleBetweenMarks(
            {setup.self, "--idle", std::to_string(setup.span), window.maximised ? "1" : "0"},
            scaleEnvironment(window), setup.span + kRunSlackSeconds);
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
        const Sample floor = runMpv(setup, file, "null", {});
        for (const WindowSpec& window : windows) {
            const Sample player = runPlayer(setup, clip, file, window);
            const Sample x11 = runMpv(setup, file, "x11", player.report.value(4));
            printCell(setup, clip, window, floor, player, x11);
        }
    }
    std::printf("load at the end: %s\n", qPrintable(loadLine()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--play" && argc == 6)
        return runPlayChild(argc, argv, argv[2], std::atof(argv[3]), std::atof(argv[4]),
                            std::string(argv[5]) == "1");
    if (mode == "--idle" && argc == 4)
        return runPlayChild(argc, argv, nullptr, 30, std::atof(argv[2]),
                            std::string(argv[3]) == "1");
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
    setup.self = selfPath();
    setup.script = QFileInfo(QString::fromStdString(setup.self))
                       .dir()
                       .filePath(QStringLiteral("window.lua"))
                       .toStdString();
    return runMatrix(setup, quick);
}
