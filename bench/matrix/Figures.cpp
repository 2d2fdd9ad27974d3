/*
 * Turns the samples of single runs into arrays of optional figures, and prints a finished cell
 * with its ratios and verdicts. Each kind of side has a function that fills the figures it has and
 * leaves the others empty; the caller adds the result to a Cell, and printCell reads it back
 * through values, spread and Cell::median. An empty figure drops out of the medians, while a
 * missing ratio to the floor or the limit counts as a miss.
 */
#include "Figures.h"

#include "Sides.h"
#include "Stats.h"

#include <QStringList>
#include <algorithm>
#include <cstdio>

namespace {

constexpr double kPingLimitMs = 8.0;
// The player against the least a software display path does.
constexpr double kLimitRatio = 1.10;

struct Heading {
    const char* name;
    int decimals;
    int width;
};

// Indexed by Figure, so the order must follow that enum. A column holds three joined values:
// 1.20/1.25/1.31 alone takes 14 characters.
constexpr std::array<Heading, kFigures> kHeadings = {{{"CPU+X s", 2, 17},
                                                      {"X s", 2, 14},
                                                      {"peak MiB", 0, 11},
                                                      {"shown", 0, 11},
                                                      {"late", 0, 11},
                                                      {"engine late", 0, 11},
                                                      {"ping ms", 1, 14}}};

// Indexed by Side, so a new side needs its name at the same position as in the enum.
constexpr std::array<const char*, kSides> kSideNames = {"floor", "limit", "player", "mpv x11",
                                                        "player gl"};

// Fills what the measured sides have in common; the callers then add to it or clear parts of it. A
// report word past the end reads as an empty string and so becomes 0, not an empty figure.
Figures common(const Sample& sample) {
    Figures figures;
    figures[std::size_t(Figure::Cpu)] = sample.totalSeconds();
    figures[std::size_t(Figure::XServer)] = sample.xServerSeconds;
    figures[std::size_t(Figure::PeakMiB)] = sample.peakMiB;
    figures[std::size_t(Figure::Shown)] = sample.report.value(0).toDouble();
    return figures;
}

// Runs without the figure are left out, so the result can be shorter than the list of runs, or
// empty.
std::vector<double> values(const std::vector<Figures>& runs, Figure figure) {
    std::vector<double> found;
    for (const Figures& run : runs)
        if (const std::optional<double> value = run[std::size_t(figure)])
            found.push_back(*value);
    return found;
}

// "1.20/1.25/1.31", or "-" where the side has no such figure.
QString spread(const std::vector<Figures>& runs, Figure figure) {
    // The leading :: picks the global spread for a list of numbers; without it this function's own
    // name would hide that one.
    return ::spread(values(runs, figure), kHeadings[std::size_t(figure)].decimals);
}

// A missing ratio is a miss, so that a side that failed to run cannot look like a pass.
QString verdictFor(std::optional<double> value, double limit) {
    return value ? verdictAtMost(*value, limit) : QStringLiteral("MISS (failed)");
}

} // namespace

Figures floorFigures(const Sample& floor) {
    Figures figures = common(floor);
    // It shows nothing: the X server does no work for it.
    figures[std::size_t(Figure::Cpu)] = floor.cpuSeconds;
    figures[std::size_t(Figure::XServer)].reset();
    figures[std::size_t(Figure::Shown)].reset();
    return figures;
}

Figures playerFigures(const Sample& player) {
    Figures figures = common(player);
    figures[std::size_t(Figure::Late)] = player.report.value(1).toDouble();
    figures[std::size_t(Figure::EngineLate)] = player.report.value(2).toDouble();
    figures[std::size_t(Figure::PingMs)] = player.longestUnansweredMs;
    return figures;
}

Figures mpvWindowFigures(const Sample& x11) {
    Figures figures = common(x11);
    // Its delayed frames are its late ones; with the dropped ones they are what the engine
    // counts for the player: the player's gaps also count the frames a decoder that cannot
    // keep up never made.
    const double delayed = x11.report.value(1).toDouble();
    // With 4 delayed and 3 dropped frames Late is 4 and EngineLate is 7.
    figures[std::size_t(Figure::Late)] = delayed;
    figures[std::size_t(Figure::EngineLate)] = delayed + x11.report.value(2).toDouble();
    return figures;
}

// This side is calculated, not run. With a floor of 2.0 s, 300 frames shown, and 2 ms of
// converting and scaling plus 1 ms of copying for a frame, XServer is 0.3 s and Cpu is 2.0 + 300 *
// 0.003 = 2.9 s. Both samples must come from the same round, as the machine's load shifts between
// rounds. Memory, late frames and ping stay empty.
Figures limitFigures(const Sample& floor, const Sample& player, const FrameWork& work) {
    const double shown = player.report.value(0).toDouble();
    Figures figures;
    figures[std::size_t(Figure::XServer)] = shown * work.copySeconds;
    figures[std::size_t(Figure::Cpu)] =
        floor.cpuSeconds + shown * (work.convertScaleSeconds + work.copySeconds);
    figures[std::size_t(Figure::Shown)] = shown;
    return figures;
}

std::optional<double> Cell::median(Side side, Figure figure) const {
    const std::vector<double> found = values(runs[std::size_t(side)], figure);
    // An empty list has no median; nullopt lets the ratios and verdicts tell that apart from a
    // measured 0.
    if (found.empty())
        return std::nullopt;
    return percentile(found, 50);
}

// Prints the table first, then the verdicts, which are worked out from the medians and not from
// single runs. With few repetitions one disturbed run widens the printed spread but moves the
// median little.
void printCell(QSize screen, const Cell& cell, int repetitions) {
    std::printf("\n%s, %s, panel %s: min/median/max of %d runs\n", qPrintable(cell.clip.name),
                qPrintable(cell.window.name()),
                qPrintable(cell.panel.isEmpty() ? QStringLiteral("?") : cell.panel), repetitions);
    std::printf("  %-9s", "");
    for (const Heading& heading : kHeadings)
        std::printf(" %*s", heading.width, heading.name);
    std::printf("\n");
    for (std::size_t side = 0; side < kSides; ++side) {
        const std::vector<Figures>& runs = cell.runs[side];
        std::printf("  %-9s", kSideNames[side]);
        for (std::size_t figure = 0; figure < kFigures; ++figure)
            std::printf(" %*s", kHeadings[figure].width, qPrintable(spread(runs, Figure(figure))));
        // Sides that lost runs are marked, because their medians rest on fewer values than the
        // heading says.
        if (int(runs.size()) < repetitions)
            std::printf("  (%zu of %d ran)", runs.size(), repetitions);
        if (Side(side) == Side::MpvX11)
            std::printf("  shm: %s", qPrintable(cell.x11Shm.join(QLatin1Char('/'))));
        std::printf("\n");
    }
    // An empty warning means there is nothing to say; otherwise the x11 ratio below is tagged as
    // well, so that it is not read as a normal one.
    const QString withoutShm = mpvWithoutShmWarning(cell.x11Shm);
    if (!withoutShm.isEmpty())
        std::printf("  %s\n", qPrintable(withoutShm));

    const std::optional<double> playerCpu = cell.median(Side::Player, Figure::Cpu);
    QStringList ratios;
    // The player's CPU is the numerator throughout: 3.0 s against a floor of 2.5 s is 1.2, and a
    // value under 1 means the player spent less than that side.
    for (std::size_t side = 0; side < kSides; ++side)
        if (Side(side) != Side::Player)
            ratios << QStringLiteral("/%1 %2%3")
                          .arg(QLatin1String(kSideNames[side]),
                               number(ratio(playerCpu, cell.median(Side(side), Figure::Cpu))),
                               Side(side) == Side::MpvX11 && !withoutShm.isEmpty()
                                   ? QStringLiteral(" (NO SHM)")
                                   : QString());
    // The same 1.2 misses the usual limit of 1.10 but passes the 2.00 of a window maximised on a
    // 4K screen.
    const std::optional<double> floorRatio =
        ratio(playerCpu, cell.median(Side::Floor, Figure::Cpu));
    QString cpu = QStringLiteral("<= %1x floor: %2")
                      .arg(cpuLimit(screen, cell.window), 0, 'f', 2)
                      .arg(verdictFor(floorRatio, cpuLimit(screen, cell.window)));
    const std::optional<double> limitRatio =
        ratio(playerCpu, cell.median(Side::Limit, Figure::Cpu));
    cpu += QStringLiteral("; <= %1x limit: %2")
               .arg(kLimitRatio, 0, 'f', 2)
               .arg(verdictFor(limitRatio, kLimitRatio));
    // On a 4K screen the player must also stay within a third of mpv's own output.
    const std::optional<double> x11Cpu = cell.median(Side::MpvX11, Figure::Cpu);
    // If mpv's median is 9.0 s, the player may use 3.0 s. Unlike the two verdicts above, this one
    // is left out when either median is missing.
    if (cell.window.maximised && screen.width() >= 3840 && playerCpu && x11Cpu)
        cpu += QStringLiteral("; <= x11/3: %1").arg(verdictAtMost(*playerCpu, *x11Cpu / 3));
    std::printf("  player CPU %s; %s\n", qPrintable(ratios.join(QStringLiteral(", "))),
                qPrintable(cpu));
    // Given for information: the OpenGL path has no target, so no verdict follows.
    std::printf("  player gl (llvmpipe) CPU /floor %s\n",
                qPrintable(number(ratio(cell.median(Side::PlayerGl, Figure::Cpu),
                                        cell.median(Side::Floor, Figure::Cpu)))));

    const double memoryTarget = memoryLimit(screen, cell.window);
    const std::optional<double> memory = ratio(cell.median(Side::Player, Figure::PeakMiB),
                                               cell.median(Side::Floor, Figure::PeakMiB));
    // The temporary strings behind qPrintable live until the end of the whole printf statement, so
    // the pointers chosen by the conditional are still valid when they are printed.
    std::printf("  player memory /floor %s%s\n", qPrintable(number(memory)),
                memoryTarget > 0 ? qPrintable(QStringLiteral("; <= %1x floor: %2")
                                                  .arg(memoryTarget, 0, 'f', 2)
                                                  .arg(verdictFor(memory, memoryTarget)))
                                 : "");

    // The heaviest clip carries the targets for the window's answers and for overload.
    const std::optional<double> ping = cell.median(Side::Player, Figure::PingMs);
    const std::optional<double> late = cell.median(Side::Player, Figure::Late);
    const std::optional<double> shown = cell.median(Side::Player, Figure::Shown);
    const std::optional<double> x11Late = cell.median(Side::MpvX11, Figure::Late);
    const std::optional<double> x11Shown = cell.median(Side::MpvX11, Figure::Shown);
    // Only 2160p60 clips get here, synthetic or noisy. One missing median drops the whole line,
    // with no miss printed.
    if (cell.clip.size.height() >= 2160 && cell.clip.fps >= 60 && ping && late && shown &&
        x11Late && x11Shown) {
        QStringList notes;
        // The ping target holds for the maximised window only; the two comparisons with mpv apply
        // to each window.
        if (cell.window.maximised)
            notes << QStringLiteral("ping <= %1 ms: %2")
                         .arg(kPingLimitMs)
                         .arg(verdictAtMost(*ping, kPingLimitMs, 1, QStringLiteral(" ms")));
        notes << QStringLiteral("late <= x11's: %1").arg(verdictAtMost(*late, *x11Late, 0));
        notes << QStringLiteral("shown >= x11's: %1").arg(verdictAtLeast(*shown, *x11Shown, 0));
        std::printf("  medians: %s\n", qPrintable(notes.join(QStringLiteral("; "))));
    }
    // Output to a file or a pipe is buffered; flushing here makes a finished cell visible while
    // the next clips are still being measured.
    std::fflush(stdout);
}
