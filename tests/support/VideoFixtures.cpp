/*
 * Makes test media by running the ffmpeg command on generated sources, so no media files need to
 * be stored. makeVideo() and makeSound() build the input arguments and pass them to run(), which
 * adds the codec arguments for the format, encodes to a scratch file and renames it. encode() does
 * the waiting and the error report for these and for makeClip(). startRecording() stands apart: it
 * returns while ffmpeg is still writing.
 */
#include "VideoFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>

namespace VideoFixtures {

namespace {

// Each list names its container with -f, because the scratch file's .tmp suffix tells ffmpeg
// nothing about the format.
QStringList codecArguments(Format format) {
    switch (format) {
    case Format::AviMjpeg:
        return {"-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p", "-f", "avi"};
    case Format::AviMpeg4:
        return {"-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p", "-f", "avi"};
    case Format::AviRaw:
        return {"-c:v", "rawvideo", "-pix_fmt", "bgr24", "-f", "avi"};
    case Format::Mp4H264:
        return {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-f", "mp4"};
    case Format::MkvH264:
        return {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-f", "matroska"};
    case Format::WebmVp9:
        return {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-b:v", "0",
                "-crf", "20",         "-pix_fmt",  "yuv420p",  "-f",   "webm"};
    case Format::Wav:
        return {"-c:a", "pcm_s16le", "-f", "wav"};
    case Format::Ogg:
        return {"-c:a", "libvorbis", "-f", "ogg"};
    case Format::Mp3Cover:
        // Input 0 is the tone and input 1 the picture, the order in which makeSound() adds them.
        return {"-map", "0:a",   "-map",           "1:v",          "-frames:v", "1",
                "-c:v", "mjpeg", "-disposition:v", "attached_pic", "-c:a",      "libmp3lame",
                "-f",   "mp3"};
    }
    return {};
}

// Writes to a plain name first: ffmpeg would read a colon or a dash in the name as syntax.
QString run(const QString& dir, const QString& name, const QStringList& inputs, Format format) {
    // The scratch name is the same for each call, so two runs in one folder at the same time would
    // clash.
    const QString scratch = QDir(dir).absoluteFilePath(QStringLiteral("ffmpeg-output.tmp"));
    if (!encode(scratch, inputs, codecArguments(format)))
        return {};
    const QString target = QDir(dir).absoluteFilePath(name);
    // QFile::rename() does not overwrite, so an older file must go first. It goes only after a
    // successful encode, so a failed one leaves it in place.
    QFile::remove(target);
    if (!QFile::rename(scratch, target))
        return {};
    return target;
}

} // namespace

bool encode(const QString& path, const QStringList& inputs, const QStringList& output) {
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    // ffmpeg applies options to the file that follows them, so the inputs come before the output
    // options and the path comes last. With -y an existing file is replaced without a question.
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-y", "-loglevel", "error"} +
                                               inputs + output + QStringList{path});
    // Encoding a long 1080p clip on two busy cores takes minutes.
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0) {
        qWarning("ffmpeg could not make %s: %s", qPrintable(path), ffmpeg.readAll().constData());
        return false;
    }
    return true;
}

bool makeClip(const QString& path, const QStringList& sources, const QStringList& codec) {
    QStringList inputs;
    // Each source becomes an input of its own, numbered from 0 in list order, which any -map in
    // the codec arguments must follow.
    for (const QString& source : sources)
        inputs << "-f"
               << "lavfi"
               << "-i" << source;
    return encode(path, inputs, codec);
}

bool ffmpegAvailable() {
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

QString makeVideo(const QString& dir, const QString& name, Format format, QSize size,
                  double seconds, int fps, const QList<QColor>& colours) {
    // Sound formats ignore the size, frame rate and colours.
    if (format == Format::Wav || format == Format::Ogg || format == Format::Mp3Cover)
        return makeSound(dir, name, format, seconds);
    // The colours share the time equally: 2 seconds over three colours give 0.667 each. The lower
    // bound of 1 avoids dividing by zero for an empty list.
    const double share = seconds / double(std::max<qsizetype>(colours.size(), 1));
    QString graph;
    // Each colour becomes a labelled source. Red at 320x240, 25 fps and 1 second gives
    // "color=c=0xff0000:s=320x240:r=25:d=1.000[c0];", with mid(1) dropping the # of the colour's
    // name.
    for (qsizetype i = 0; i < colours.size(); ++i)
        graph += QStringLiteral("color=c=0x%1:s=%2x%3:r=%4:d=%5[c%6];")
                     .arg(colours[i].name().mid(1))
                     .arg(size.width())
                     .arg(size.height())
                     .arg(fps)
                     .arg(share, 0, 'f', 3)
                     .arg(i);
    // The labels are listed in playing order; two colours end the graph with
    // "[c0][c1]concat=n=2:v=1:a=0[v]".
    for (qsizetype i = 0; i < colours.size(); ++i)
        graph += QStringLiteral("[c%1]").arg(i);
    graph += QStringLiteral("concat=n=%1:v=1:a=0[v]").arg(colours.size());
    return run(dir, name, {"-filter_complex", graph, "-map", "[v]"}, format);
}

QString makeSound(const QString& dir, const QString& name, Format format, double seconds) {
    QStringList inputs = {
        "-f", "lavfi", "-i",
        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds, 0, 'f', 3)};
    // Must stay the second input, as the cover's codec arguments map it as 1:v.
    if (format == Format::Mp3Cover)
        inputs += QStringList{"-f", "lavfi", "-i", "color=c=red:s=64x64:d=0.04"};
    return run(dir, name, inputs, format);
}

// With -re ffmpeg reads the source at its own frame rate, so the file grows about as fast as it
// would play. It is written straight to the path, without run()'s scratch file, so that it can be
// opened while it grows. The caller owns the process, and destroying it kills a recording still
// running.
std::unique_ptr<QProcess> startRecording(const QString& path, QSize size, double seconds) {
    auto ffmpeg = std::make_unique<QProcess>();
    ffmpeg->setProcessChannelMode(QProcess::ForwardedChannels);
    const QString source = QStringLiteral("testsrc2=s=%1x%2:r=25:d=%3")
                               .arg(size.width())
                               .arg(size.height())
                               .arg(seconds, 0, 'f', 3);
    ffmpeg->start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-y", "-loglevel", "error",
                                                        "-re", "-f", "lavfi", "-i", source} +
                                                codecArguments(Format::AviMjpeg) +
                                                QStringList{path});
    if (!ffmpeg->waitForStarted())
        return nullptr;
    return ffmpeg;
}

} // namespace VideoFixtures
