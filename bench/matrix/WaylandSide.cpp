/*
 * Measures the player on Wayland against its own X11 path, mpv's wlshm output and a decode floor,
 * and prints a table and verdicts for each clip and window size. runWaylandMatrix takes the
 * process ids of both display servers from the environment, makes each clip and runs the sides in
 * turn for a number of rounds. Each successful Sample becomes a Run in its WaylandCell, and
 * printCell reduces the runs to medians once all rounds are done. Within a round the order
 * matters: mpv's window takes its size from the panel that the player reported on Wayland.
 */
#include "WaylandSide.h"

#include "Affinity.h"
#include "Cells.h"
#include "PlayChild.h"
#include "Sides.h"
#include "Stats.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRepetitions = 3;
// The first two limits are ratios to the player's X11 path; the third is a difference in MiB added
// to that path's peak.
constexpr double kCpuRatio = 1.10;
constexpr double kUiRatio = 1.2;
constexpr double kPeakOverMiB = 5.0;

// The values index kSideNames and the runs and panels of a cell, so the order and the array sizes
// of 4 must change together.
enum class Side { Floor, PlayerX11, PlayerWayland, MpvWlshm };
constexpr std::array<const char*, 4> kSideNames = {"floor", "player x11", "player wl", "mpv wlshm"};

// The fields are filled by position in runOf, so a change of their order must be made there too.
struct Run {
    double cpu = 0;
    double server = 0;
    double peak = 0;
    double shown = 0;
    double late = 0;
    // The UI thread's CPU milliseconds a frame shown; the player's only.
    std::optional<double> uiPerFrameMs;
};

// The runs of the four sides for one clip in one window size. A failed run adds nothing, so the
// lists can differ in length.
struct WaylandCell {
    ClipSpec clip;
    bool maximised = false;
    std::array<std::vector<Run>, 4> runs;
    // The last panel size each side reported. It is not cleared between rounds, so a later round
    // can fall back on it.
    std::array<QString, 4> panels;

    // The pointer to member picks the field, so one function serves all the plain figures; nullopt
    // means that no run of the side succeeded.
    std::optional<double> median(Side side, double Run::*figure) const {
        std::vector<double> found;
        for (const Run& run : runs[std::size_t(side)])
            found.push_back(run.*figure);
        if (found.empty())
            return std::nullopt;
        return percentile(found, 50);
    }
    // Kept apart from median because this figure is optional: runs without it must be left out,
    // not counted as 0.
    std::optional<double> medianUi(Side side) const {
        std::vector<double> found;
        for (const Run& run : runs[std::size_t(side)])
            if (run.uiPerFrameMs)
                found.push_back(*run.uiPerFrameMs);
        if (found.empty())
            return std::nullopt;
        return percentile(found, 50);
    }
};

// An unset variable or one that is not a number gives 0, which runWaylandMatrix rejects.
pid_t pidFrom(const char* variable) {
    return pid_t(qEnvironmentVariableIntValue(variable));
}

// The player's side is this same program started again as a child. The link names the running
// binary whatever the working directory or argv[0] is.
std::string selfPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink does not end the text with a null, so the length has to come from n. A failure
    // gives an empty path.
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

// Converts a sample by the position of the words in its report; word 5, the UI thread's CPU
// seconds, is read for the player only.
Run runOf(const Sample& sample, bool player) {
    Run run{sample.totalSeconds(),
            sample.xServerSeconds,
            sample.peakMiB,
            sample.report.value(0).toDouble(),
            sample.report.value(1).toDouble(),
            std::nullopt};
    // 1.5 s of UI thread time over 300 frames is 5 ms a frame. With no frame shown the figure
    // stays empty, which also avoids a division by zero.
    if (player && run.shown > 0)
        run.uiPerFrameMs = sample.report.value(5).toDouble() * 1000.0 / run.shown;
    return run;
}

// Runs the player on one Qt platform. The server must be the one that platform draws to, because
// its CPU is counted with the player's; a wrong pair would charge the work to an idle server.
Sample playerOn(const QString& platform, pid_t server, const QString& file, const ClipSpec& clip,
                double span, bool maximised) {
    // A fixed scale factor keeps a setting inherited from the caller's environment from changing
    // the panel's size on one side.
    const std::vector<std::string> environment = {"QT_QPA_PLATFORM=" + platform.toStdString(),
                                                  "QT_SCALE_FACTOR=1"};
    return sampleBetweenMarks(playChildCommand(selfPath(), file, clip.fps, span, maximised),
                              environment, span + kRunSlackSeconds, server);
}

// Plays the clip in a window of the given panel size. Turning keepaspect off makes the picture
// fill that window even where its shape differs from the clip's, so mpv scales to as many pixels
// as the player does.
Sample mpvWlshm(const QString& file, const QString& panel, pid_t compositor, double span) {
    std::vector<std::string> command = {"mpv",
                                        "--no-config",
                                        "--really-quiet",
                                        "--ao=null",
                                        "--vo=wlshm",
                                        "--script=" ORVANE_BENCH_MARKS_SCRIPT,
                                        "--script-opts=orvane-span=" + std::to_string(span),
                                        "--keepaspect=no",
                                        "--geometry=" + panel.toStdString()};
    command.push_back(file.toStdString());
    return sampleBetweenMarks(command, {}, span + kRunSlackSeconds, compositor);
}

// Prints one row for each side, then the Wayland player's ratios to the others and four verdicts.
// A verdict that lacks a median reads as a failed miss, so the line has the same four parts for
// every cell.
void printCell(const WaylandCell& cell) {
    std::printf("\n%s, %s: min/median/max of %d runs\n", qPrintable(cell.clip.name),
                cell.maximised ? "max" : "default", kRepetitions);
    std::printf("  %-11s %17s %14s %11s %11s %8s %16s  %s\n", "", "CPU+server s", "server s",
                "peak MiB", "shown", "late", "UI ms a frame", "panel");
    for (std::size_t side = 0; side < kSideNames.size(); ++side) {
        const std::vector<Run>& runs = cell.runs[side];
        // Collects one field over the runs of this side, in the order of the rounds.
        const auto column = [&](double Run::*figure) {
            std::vector<double> found;
            for (const Run& run : runs)
                found.push_back(run.*figure);
            return found;
        };
        std::vector<double> ui;
        for (const Run& run : runs)
            if (run.uiPerFrameMs)
                ui.push_back(*run.uiPerFrameMs);
        // The floor opens no window, so its server, shown and late columns get a dash where a 0
        // could be taken for a measurement.
        std::printf(
            "  %-11s %17s %14s %11s %11s %8s %16s  %s", kSideNames[side],
            qPrintable(spread(column(&Run::cpu), 2)),
            qPrintable(Side(side) == Side::Floor ? QStringLiteral("-")
                                                 : spread(column(&Run::server), 2)),
            qPrintable(spread(column(&Run::peak), 0)),
            qPrintable(Side(side) == Side::Floor ? QStringLiteral("-")
                                                 : spread(column(&Run::shown), 0)),
            qPrintable(Side(side) == Side::Floor ? QStringLiteral("-")
                                                 : spread(column(&Run::late), 0)),
            qPrintable(spread(ui, 2)),
            qPrintable(cell.panels[side].isEmpty() ? QStringLiteral("-") : cell.panels[side]));
        if (int(runs.size()) < kRepetitions)
            std::printf("  (%zu of %d ran)", runs.size(), kRepetitions);
        std::printf("\n");
    }
    const std::optional<double> wl = cell.median(Side::PlayerWayland, &Run::cpu);
    const std::optional<double> x11 = cell.median(Side::PlayerX11, &Run::cpu);
    const std::optional<double> wlshm = cell.median(Side::MpvWlshm, &Run::cpu);
    const std::optional<double> floor = cell.median(Side::Floor, &Run::cpu);
    // Wayland is the numerator: 3.3 s against 3.0 s on X11 is 1.1, just at the limit.
    const std::optional<double> cpuRatio = ratio(wl, x11);
    std::printf("  player wl CPU /player x11 %s, /mpv wlshm %s, /floor %s (x11 /floor %s)\n",
                qPrintable(number(cpuRatio)), qPrintable(number(ratio(wl, wlshm))),
                qPrintable(number(ratio(wl, floor))), qPrintable(number(ratio(x11, floor))));
    // Compared for each frame shown, so that a side that painted fewer frames does not look
    // cheaper for it.
    const std::optional<double> uiRatio =
        ratio(cell.medianUi(Side::PlayerWayland), cell.medianUi(Side::PlayerX11));
    const std::optional<double> wlPeak = cell.median(Side::PlayerWayland, &Run::peak);
    const std::optional<double> x11Peak = cell.median(Side::PlayerX11, &Run::peak);
    QStringList verdicts;
    verdicts << QStringLiteral("CPU <= %1x x11: %2")
                    .arg(kCpuRatio, 0, 'f', 2)
                    .arg(cpuRatio ? verdictAtMost(*cpuRatio, kCpuRatio)
                                  : QStringLiteral("MISS (failed)"));
    verdicts << QStringLiteral("UI a frame %1x x11, <= %2x: %3")
                    .arg(number(uiRatio))
                    .arg(kUiRatio, 0, 'f', 1)
                    .arg(uiRatio ? verdictAtMost(*uiRatio, kUiRatio)
                                 : QStringLiteral("MISS (failed)"));
    // With peaks of 210 MiB on Wayland and 206 on X11 the difference printed is 4.0, and the
    // verdict compares 210 with 206 + 5 = 211.
    verdicts << QStringLiteral("peak %1 MiB over x11's, <= %2: %3")
                    .arg(wlPeak && x11Peak ? QString::number(*wlPeak - *x11Peak, 'f', 1)
                                           : QStringLiteral("-"))
                    .arg(kPeakOverMiB, 0, 'f', 0)
                    .arg(wlPeak && x11Peak ? verdictAtMost(*wlPeak, *x11Peak + kPeakOverMiB, 1,
                                                           QStringLiteral(" MiB"))
                                           : QStringLiteral("MISS (failed)"));
    // The comparison is strict, so equal medians are a miss.
    verdicts << QStringLiteral("CPU below mpv wlshm's: %1")
                    .arg(wl && wlshm
                             ? (*wl < *wlshm ? QStringLiteral("PASS") : QStringLiteral("MISS"))
                             : QStringLiteral("MISS (failed)"));
    std::printf("  %s\n", qPrintable(verdicts.join(QStringLiteral("; "))));
    std::fflush(stdout);
}

// Without a choice of shapes, or in a quick run, there is one 1080p30 clip, synthetic unless the
// content is exactly "noisy". Otherwise matrixClips applies both variables, and shapes given
// without a content run in both contents. A variable that is set but empty counts as set here and
// as no filter there, which gives all five shapes.
std::vector<ClipSpec> waylandClips(bool quick) {
    std::vector<ClipSpec> clips;
    if (quick || !qEnvironmentVariableIsSet("ORVANE_MATRIX_SHAPES")) {
        const bool noisy = qgetenv("ORVANE_MATRIX_CONTENT") == "noisy";
        clips.push_back(
            {noisy ? QStringLiteral("1080p30 noisy") : QStringLiteral("1080p30 synthetic"),
             {1920, 1080},
             30,
             noisy});
        return clips;
    }
    return matrixClips(false);
}

} // namespace

// Returns 1 when a server's process id is missing and 0 otherwise, even if clips or runs failed or
// verdicts were missed; those show in the output only.
int runWaylandMatrix(QSize screen, bool quick) {
    const double span = quick ? 4 : 10;
    const pid_t xServer = pidFrom("ORVANE_XSERVER_PID");
    const pid_t compositor = pidFrom("ORVANE_COMPOSITOR_PID");
    std::printf("matrix, Wayland side: screen %dx%d, X display %s, Wayland display %s, span %.0f "
                "s after 1 s of playing, %s, %s\n",
                screen.width(), screen.height(), qPrintable(qEnvironmentVariable("DISPLAY")),
                qPrintable(qEnvironmentVariable("WAYLAND_DISPLAY")), span,
                qPrintable(affinityLine()), qPrintable(loadLine()));
    // Both ids are needed before any clip is made: without them a server's share of the CPU could
    // not be counted and the two paths could not be compared.
    if (xServer <= 0 || compositor <= 0) {
        std::printf("needs ORVANE_XSERVER_PID and ORVANE_COMPOSITOR_PID (run.sh --wayland)\n");
        return 1;
    }
    // The temporary directory goes away with its clips when the function returns; clips in
    // ORVANE_CLIP_DIR stay for the next run.
    QTemporaryDir temporary;
    const QString clipDir = qEnvironmentVariableIsSet("ORVANE_CLIP_DIR")
                                ? qEnvironmentVariable("ORVANE_CLIP_DIR")
                                : temporary.path();
    QDir().mkpath(clipDir);
    for (const ClipSpec& clip : waylandClips(quick)) {
        const QString file = makeMatrixClip(clipDir, clip, span);
        if (file.isEmpty()) {
            std::printf("%s: ffmpeg could not make the clip\n", qPrintable(clip.name));
            continue;
        }
        std::vector<WaylandCell> cells;
        // A quick run keeps the maximised window only.
        for (const bool maximised : {false, true})
            if (!quick || maximised)
                cells.push_back({clip, maximised, {}, {}});
        // Each round runs every side once, so a slow change in the machine's load touches all of
        // them and not just the one measured last.
        for (int round = 0; round < kRepetitions; ++round) {
            // Decoding without a window is the same for both sizes, so one floor sample a round
            // goes into every cell.
            const Sample floor = sampleMpv(file, "null", {}, span);
            for (WaylandCell& cell : cells) {
                if (floor.ok)
                    cell.runs[std::size_t(Side::Floor)].push_back(runOf(floor, false));
                const Sample x11 =
                    playerOn(QStringLiteral("xcb"), xServer, file, clip, span, cell.maximised);
                if (x11.ok) {
                    cell.runs[std::size_t(Side::PlayerX11)].push_back(runOf(x11, true));
                    cell.panels[std::size_t(Side::PlayerX11)] = x11.report.value(3);
                }
                const Sample wl = playerOn(QStringLiteral("wayland"), compositor, file, clip, span,
                                           cell.maximised);
                if (wl.ok) {
                    cell.runs[std::size_t(Side::PlayerWayland)].push_back(runOf(wl, true));
                    cell.panels[std::size_t(Side::PlayerWayland)] = wl.report.value(3);
                }
                // Over the panel the player drew on Wayland.
                const QString panel = cell.panels[std::size_t(Side::PlayerWayland)];
                // Empty only while no Wayland run of this cell has succeeded. After a failed run
                // in a later round, the panel of an earlier one still serves.
                if (panel.isEmpty())
                    continue;
                const Sample mpv = mpvWlshm(file, panel, compositor, span);
                if (mpv.ok) {
                    cell.runs[std::size_t(Side::MpvWlshm)].push_back(runOf(mpv, false));
                    // This is the size asked for with --geometry, not one that mpv reported.
                    cell.panels[std::size_t(Side::MpvWlshm)] = panel;
                }
            }
        }
        for (const WaylandCell& cell : cells)
            printCell(cell);
    }
    std::printf("load at the end: %s\n", qPrintable(loadLine()));
    return 0;
}
