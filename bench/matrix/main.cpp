// Playback across the matrix of clip sizes, rates, content and windows on the screen this run
// has: the player's CPU (with the X server's share) and peak memory against the decode floor
// (mpv --vo=null), against the limit (the floor with the least a software display path does
// for each frame the player showed: Limit.h), beside mpv --vo=x11 in a window of the panel's
// size and beside the player's own OpenGL path forced on this machine's software GL
// (llvmpipe), all sampled over the same span after a second of playing; frames shown and late,
// and the longest the window left a ping unanswered beside the same with no video. Each cell
// runs three times: min / median / max of each figure, the ratios and verdicts from the
// medians.
//   bench_matrix [--quick] WIDTHxHEIGHT     (the screen of the X display it runs on)
//   bench_matrix --wayland [--quick] WIDTHxHEIGHT     (WaylandSide.h)

#include "Affinity.h"
#include "Cells.h"
#include "Figures.h"
#include "PlayChild.h"
#include "Sides.h"
#include "WaylandSide.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

namespace {

// Each cell's sides run this many times, one after the other in each round, so that the
// machine's other work falls on all of them alike.
constexpr int kRepetitions = 3;

struct Setup {
    QSize screen;
    double span = 10;
};

int runMatrix(const Setup& setup, bool quick) {
    QTemporaryDir temporary;
    const QString clipDir = qEnvironmentVariableIsSet("ORVANE_CLIP_DIR")
                                ? qEnvironmentVariable("ORVANE_CLIP_DIR")
                                : temporary.path();
    QDir().mkpath(clipDir);
    const std::vector<WindowSpec> windows = matrixWindows(setup.screen, quick);
    std::printf("matrix: screen %dx%d on display %s, span %.0f s after 1 s of playing, %s, %s\n",
                setup.screen.width(), setup.screen.height(),
                qPrintable(qEnvironmentVariable("DISPLAY")), setup.span, qPrintable(affinityLine()),
                qPrintable(loadLine()));
    if (!qEnvironmentVariableIsSet("ORVANE_XSERVER_PID"))
        std::printf("(no ORVANE_XSERVER_PID: the X server's share is not counted)\n");
    for (const WindowSpec& window : windows) {
        const Sample idle = samplePlayer({}, 30, setup.span, window.maximised, window.scale);
        std::printf("no video, %s: longest unanswered ping %.1f ms\n", qPrintable(window.name()),
                    idle.ok ? idle.longestUnansweredMs : -1.0);
    }
    for (const ClipSpec& clip : matrixClips(quick)) {
        const QString file = makeMatrixClip(clipDir, clip, setup.span);
        if (file.isEmpty()) {
            std::printf("%s: ffmpeg could not make the clip\n", qPrintable(clip.name));
            continue;
        }
        std::vector<Cell> cells;
        for (const WindowSpec& window : windows)
            cells.push_back({clip, window, {}, {}, {}});
        for (int round = 0; round < kRepetitions; ++round) {
            // The floor does not depend on the window: one run a round serves every cell.
            const Sample floor = sampleMpv(file, "null", {}, setup.span);
            for (Cell& cell : cells) {
                if (floor.ok)
                    cell.add(Side::Floor, floorFigures(floor));
                const Sample player = samplePlayer(file, clip.fps, setup.span,
                                                   cell.window.maximised, cell.window.scale);
                if (player.ok) {
                    cell.add(Side::Player, playerFigures(player));
                    cell.panel = player.report.value(3);
                    const QStringList panel = cell.panel.split(QLatin1Char('x'));
                    const std::optional<FrameWork> work = leastWorkPerFrame(
                        file, QSize(panel.value(0).toInt(), panel.value(1).toInt()));
                    if (floor.ok && work)
                        cell.add(Side::Limit, limitFigures(floor, player, *work));
                }
                // Without the panel's size mpv's window would be its own choice.
                if (cell.panel.isEmpty())
                    continue;
                const Sample x11 = sampleMpv(file, "x11", cell.panel, setup.span);
                if (x11.ok) {
                    cell.add(Side::MpvX11, mpvWindowFigures(x11));
                    cell.x11Shm << mpvShm(x11);
                }
                // Counted only where the OpenGL path did draw.
                const Sample gl = samplePlayer(file, clip.fps, setup.span, cell.window.maximised,
                                               cell.window.scale, {"ORVANE_DISPLAY_PATH=gl"});
                if (gl.ok && gl.report.value(4) == QLatin1String("gl"))
                    cell.add(Side::PlayerGl, playerFigures(gl));
            }
        }
        for (const Cell& cell : cells)
            printCell(setup.screen, cell, kRepetitions);
    }
    std::printf("load at the end: %s\n", qPrintable(loadLine()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> child = runPlayChildIfAsked(argc, argv))
        return *child;
    if (argc > 1 && std::string(argv[1]) == "--wayland") {
        const bool quick = argc > 2 && std::string(argv[2]) == "--quick";
        const char* screen = argc == (quick ? 4 : 3) ? argv[quick ? 3 : 2] : nullptr;
        if (!screen) {
            std::fprintf(stderr, "usage: %s --wayland [--quick] WIDTHxHEIGHT\n", argv[0]);
            return 2;
        }
        const QStringList size = QString::fromLatin1(screen).split(QLatin1Char('x'));
        return runWaylandMatrix(QSize(size.value(0).toInt(), size.value(1).toInt()), quick);
    }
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
