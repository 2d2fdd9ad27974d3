#pragma once

#include <QSize>
#include <QString>
#include <vector>

// One clip of the matrix: its size, rate and content.
struct ClipSpec {
    QString name; // "1080p30 noisy"
    QSize size;
    int fps = 30;
    bool noisy = false;
};

// One window of the matrix on the screen the run has.
struct WindowSpec {
    bool maximised = false;
    int scale = 1;
    QString name() const;
};

// The matrix's rows for this screen; the quick one is a corner of it.
std::vector<ClipSpec> matrixClips(bool quick);
std::vector<WindowSpec> matrixWindows(QSize screen, bool quick);

// Makes the clip (span seconds of measuring with a second before and after) into dir, once:
// a clip already there is used again. Empty on failure.
QString makeMatrixClip(const QString& dir, const ClipSpec& clip, double span);

// The CPU limit against the decode floor: a tenth over it, except maximised on a 4K screen,
// where the conversion of 8 million pixels a frame is real work.
double cpuLimit(QSize screen, const WindowSpec& window);
// The peak memory limit against the floor's; 0 where none is set.
double memoryLimit(QSize screen, const WindowSpec& window);
