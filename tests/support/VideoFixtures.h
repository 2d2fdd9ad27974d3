#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

#include "RequiredFixture.h"

class QProcess;

// Small media files made with the ffmpeg command at test time.
namespace VideoFixtures {

// Mp3Cover is sound with a cover picture attached, which is no video.
enum class Format { AviMjpeg, AviMpeg4, AviRaw, Mp4H264, MkvH264, WebmVp9, Wav, Ogg, Mp3Cover };

bool ffmpegAvailable();

// Runs the ffmpeg command with these inputs and output arguments into path.
bool encode(const QString& path, const QStringList& inputs, const QStringList& output);
// A generated clip: each source a lavfi graph ("testsrc2=s=640x360:r=30:d=20"), `codec` the
// output arguments. False when ffmpeg failed.
bool makeClip(const QString& path, const QStringList& sources, const QStringList& codec);

// Writes dir/name (name as given, any characters): the colours shown in turn, each for an
// equal share of the time. Sound formats ignore the picture and carry a tone. Returns the
// absolute path, or an empty string when ffmpeg failed.
QString makeVideo(const QString& dir, const QString& name, Format format, QSize size,
                  double seconds, int fps, const QList<QColor>& colours);
QString makeSound(const QString& dir, const QString& name, Format format, double seconds);

// A recording in progress: ffmpeg writes an MJPEG AVI to path (a plain name) at the pace of
// real time, so that the file grows for `seconds` before it is finished, as a recorder or a
// capture leaves it. The running process; null when ffmpeg did not start.
std::unique_ptr<QProcess> startRecording(const QString& path, QSize size, double seconds);

} // namespace VideoFixtures

#define REQUIRE_FFMPEG() REQUIRE_FIXTURE(VideoFixtures::ffmpegAvailable(), "the ffmpeg command")
