/*
 * Chooses the clips and windows a run measures, makes the clip files, and gives the CPU and memory
 * limits for a window. matrixClips and matrixWindows supply the two lists, and makeMatrixClip
 * turns one ClipSpec into a file, kept under a name built from its settings so that later runs can
 * use it again. The limits depend only on the screen's width and on whether the window is
 * maximised.
 */
#include "Cells.h"

#include "VideoFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString WindowSpec::name() const {
    return QStringLiteral("%1 x%2")
        .arg(maximised ? QStringLiteral("max") : QStringLiteral("default"))
        .arg(scale);
}

std::vector<ClipSpec> matrixClips(bool quick) {
    // The quick pair is fixed: it is returned before the two variables below are read.
    if (quick)
        return {{QStringLiteral("1080p30 synthetic"), {1920, 1080}, 30, false},
                {QStringLiteral("2160p60 synthetic"), {3840, 2160}, 60, false}};
    // ORVANE_MATRIX_CONTENT=synthetic or =noisy runs half the clips, for halves side by side;
    // ORVANE_MATRIX_SHAPES="1080p30 2160p60" runs those shapes only.
    const QByteArray content = qgetenv("ORVANE_MATRIX_CONTENT");
    // Skipping empty parts makes an unset variable an empty list, which means no filter; a kept
    // empty part would match no shape and drop every clip.
    const QStringList chosen =
        qEnvironmentVariable("ORVANE_MATRIX_SHAPES").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<ClipSpec> clips;
    const std::pair<QSize, int> shapes[] = {{{1280, 720}, 30},
                                            {{1920, 1080}, 30},
                                            {{1920, 1080}, 60},
                                            {{3840, 2160}, 30},
                                            {{3840, 2160}, 60}};
    for (const bool noisy : {false, true}) {
        // A value other than these two words skips both passes and leaves the list empty.
        if (!content.isEmpty() && content != (noisy ? "noisy" : "synthetic"))
            continue;
        for (const auto& [size, fps] : shapes) {
            const QString shape = QStringLiteral("%1p%2").arg(size.height()).arg(fps);
            if (!chosen.isEmpty() && !chosen.contains(shape))
                continue;
            clips.push_back(
                {shape + (noisy ? QStringLiteral(" noisy") : QStringLiteral(" synthetic")), size,
                 fps, noisy});
        }
    }
    return clips;
}

std::vector<WindowSpec> matrixWindows(QSize screen, bool quick) {
    const bool fourK = screen.width() >= 3840;
    if (quick)
        return {{fourK, 1}};
    if (fourK)
        return {{true, 1}, {false, 2}, {true, 2}};
    if (screen.width() >= 1920)
        return {{true, 1}};
    return {{false, 1}, {true, 1}};
}

QString makeMatrixClip(const QString& dir, const ClipSpec& clip, double span) {
    // A span of 10 gives 13 seconds and a span of 4 gives 7; the third extra second also covers
    // the fraction that int() cuts off.
    const int seconds = int(span) + 3;
    const QString path = QDir(dir).filePath(QStringLiteral("%1x%2-%3-%4-%5s.mp4")
                                                .arg(clip.size.width())
                                                .arg(clip.size.height())
                                                .arg(clip.fps)
                                                .arg(clip.noisy ? "noisy" : "synthetic")
                                                .arg(seconds));
    // Only existence is tested, so after a change to the pattern or the encoder options an older
    // clip is still returned unless the name changes too.
    if (QFileInfo::exists(path))
        return path;
    QString video = QStringLiteral("testsrc2=s=%1x%2:r=%3:d=%4")
                        .arg(clip.size.width())
                        .arg(clip.size.height())
                        .arg(clip.fps)
                        .arg(seconds);
    // Grain over the moving pattern, so the encoder spends bits as on a camera's pictures.
    if (clip.noisy)
        video += QStringLiteral(",noise=alls=24:allf=t");
    // Two runs may make the same clip at once: each writes its own and the first one stays.
    const QString partial =
        path + QStringLiteral(".%1.mp4").arg(QCoreApplication::applicationPid());
    if (!VideoFixtures::makeClip(
            partial, {video, QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)},
            {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac",
             "-shortest"}))
        return {};
    // QFile::rename does not overwrite, so it fails when another run has put its clip there first;
    // this copy is then dropped and the other one returned.
    if (!QFile::rename(partial, path))
        QFile::remove(partial);
    return QFileInfo::exists(path) ? path : QString();
}

double cpuLimit(QSize screen, const WindowSpec& window) {
    return window.maximised && screen.width() >= 3840 ? 2.0 : 1.10;
}

double memoryLimit(QSize screen, const WindowSpec& window) {
    if (!window.maximised)
        return 1.15;
    // With 0 printCell prints the memory ratio without a verdict.
    return screen.width() >= 3840 ? 1.3 : 0.0;
}
