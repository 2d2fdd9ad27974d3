#pragma once

#include "VideoFixtures.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <functional>

// Files a user may choose that are no video to play, each made as a user could come by it.
enum class BadInput {
    Missing,
    Directory,
    Unreadable,
    Unsearchable, // a video in a folder without search permission
    RandomBytes,
    ZeroBytes,
    TruncatedMp4, // an MP4 keeps its index at the end
    TruncatedAvi, // an AVI's frames can be read up to the cut
    Playlist,     // a text naming a video
    Fifo,         // a pipe that nobody writes
    // Files the engine opens and then decodes nothing of.
    BrokenBmpHeader,   // a bitmap whose header declares a colour depth BMP has not
    BrokenPngHeader,   // a PNG whose header declares a bit depth PNG has not
    MislabelledStream, // an AVI whose MJPEG frames are declared H.264
    UnknownCodec,      // an AVI whose stream is declared in a code no decoder knows
};
Q_DECLARE_METATYPE(BadInput)

struct BadInputCase {
    const char* row;
    BadInput input;
    // What the media device says of it; empty where the engine plays the file up to its cut.
    QString error;
};

// Every bad input the tests open, and what becomes of it.
const QList<BadInputCase>& badInputs();
// The table as a test's data, columns "input" and "error": the cases `wanted` keeps.
void addBadInputRows(const std::function<bool(const BadInputCase&)>& wanted);

// The same bytes on every run, the start of no format among them.
QByteArray randomBytes(qsizetype size);
// A red picture of 64 x 48 as Qt writes it in a file format of its own ("BMP", "PNG").
QByteArray redPicture(const char* format);
// An AVI of MJPEG frames with its stream declared in another code, a four-character tag.
QByteArray relabelled(const QByteArray& mjpegAvi, const QByteArray& code);

// A bad input made at a path; `whole` gives a whole file of a format, to cut, copy or name.
// What stands in a test's way once it is done (a folder it cannot search, a pipe's reader still
// waiting in an abandoned engine) is undone when this goes.
class BadInputFile {
public:
    BadInputFile(BadInput input, const QString& path,
                 const std::function<QString(VideoFixtures::Format)>& whole);
    ~BadInputFile();
    BadInputFile(const BadInputFile&) = delete;
    BadInputFile& operator=(const BadInputFile&) = delete;

    // Whether it could be made as asked.
    bool made() const { return made_; }
    // What to open: the path given, or for Unsearchable the video inside the folder made there.
    const QString& path() const { return path_; }

private:
    BadInput input_;
    QString given_;
    QString path_;
    bool made_ = false;
};
