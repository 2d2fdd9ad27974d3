#pragma once

#include "Cells.h"
#include "Limit.h"
#include "Sampler.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

// What one run of one side of a cell shows; a figure a side does not have stays empty.
enum class Figure {
    // CPU seconds over the span, the X server's share counted for a side with a window.
    Cpu,
    XServer,
    PeakMiB,
    Shown,
    Late,
    // The engine's own count of frames dropped or shown late.
    EngineLate,
    PingMs,
};
inline constexpr std::size_t kFigures = std::size_t(Figure::PingMs) + 1;
using Figures = std::array<std::optional<double>, kFigures>;

Figures floorFigures(const Sample& floor);
Figures playerFigures(const Sample& player);
Figures mpvWindowFigures(const Sample& x11);
// The floor of the round with the least work a frame for each frame the player showed in it:
// the CPU any software display path spends at the least, its copy counted as the X server's.
Figures limitFigures(const Sample& floor, const Sample& player, const FrameWork& work);

// The sides of a cell, in the order they are printed: the player and what it is measured
// against. Every side but the player is a reference its CPU is given as a ratio to; the
// player's OpenGL path, forced on this machine's software GL, is one.
enum class Side { Floor, Limit, Player, MpvX11, PlayerGl };
inline constexpr std::size_t kSides = std::size_t(Side::PlayerGl) + 1;

// One cell: a clip in a window, each side's figures over the repetitions that ran.
struct Cell {
    ClipSpec clip;
    WindowSpec window;
    // The panel's device pixels, as the player reported them.
    QString panel;
    std::array<std::vector<Figures>, kSides> runs;
    // Whether mpv's x11 output shared memory with the X server, one state a run (Sides.h).
    QStringList x11Shm;

    void add(Side side, const Figures& figures) { runs[std::size_t(side)].push_back(figures); }
    // The median of a figure over the runs that have it.
    std::optional<double> median(Side side, Figure figure) const;
};

// Prints the cell: min / median / max of each figure of each side, then the ratios of the
// medians and the verdicts against the targets for this screen.
void printCell(QSize screen, const Cell& cell, int repetitions);
