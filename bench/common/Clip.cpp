/*
 * Builds one ffmpeg command line, runs it and blocks until it ends.
 */
#include "Clip.h"

#include <QProcess>
#include <cstdio>

bool makeClip(const QString& path, const QStringList& sources, const QStringList& codec) {
    QStringList arguments{"-nostdin", "-y", "-loglevel", "error"};
    for (const QString& source : sources)
        arguments << "-f"
                  << "lavfi"
                  << "-i" << source;
    // If the wait below times out, this object's destructor kills the ffmpeg still running.
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // ffmpeg applies options to the next file named, so the codec arguments stand after the inputs
    // and directly before the output path. A program that cannot be started makes the wait return
    // false too.
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments + codec + QStringList{path});
    // Encoding a long 1080p clip on two busy cores takes minutes.
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg could not make %s\n", qPrintable(path));
        return false;
    }
    return true;
}
