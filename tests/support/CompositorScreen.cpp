/*
 * Takes a picture of the compositor's output by running its screenshot program in a temporary
 * folder, and counts the pixels of a colour in an image.
 */
#include "CompositorScreen.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

QImage compositorScreen() {
    QTemporaryDir dir;
    QProcess shooter;
    // It writes its shot into the folder it runs in, under a name of its own.
    shooter.setWorkingDirectory(dir.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    // Also false when the program could not be started.
    if (!shooter.waitForFinished(5000) || shooter.exitStatus() != QProcess::NormalExit ||
        shooter.exitCode() != 0) {
        // The process must have ended before its working folder is removed.
        shooter.kill();
        shooter.waitForFinished();
        return {};
    }
    const QStringList shots = QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    return shots.size() == 1 ? QImage(dir.filePath(shots.first())) : QImage();
}

qsizetype pixelsOf(const QImage& image, QRgb colour) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qsizetype count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // The mask drops the top byte, so 0xffff0000 and 0x00ff0000 are the same red.
        for (int x = 0; x < rgb.width(); ++x)
            count += (row[x] & 0xffffff) == (colour & 0xffffff);
    }
    return count;
}
