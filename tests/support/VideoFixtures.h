#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>

#include "RequiredFixture.h"

// Small media files made with the ffmpeg command at test time.
namespace VideoFixtures {

// Mp3Cover is sound with a cover picture attached, which is no video.
enum class Format { AviMjpeg, AviMpeg4, AviRaw, Mp4H264, MkvH264, WebmVp9, Wav, Ogg, Mp3Cover };

bool ffmpegAvailable();

// Writes dir/name (name as given, any characters): the colours shown in turn, each for an
// equal share of the time. Sound formats ignore the picture and carry a tone. Returns the
// absolute path, or an empty string when ffmpeg failed.
QString makeVideo(const QString& dir, const QString& name, Format format, QSize size,
                  double seconds, int fps, const QList<QColor>& colours);
QString makeSound(const QString& dir, const QString& name, Format format, double seconds);

} // namespace VideoFixtures

#define REQUIRE_FFMPEG() REQUIRE_FIXTURE(VideoFixtures::ffmpegAvailable(), "the ffmpeg command")
