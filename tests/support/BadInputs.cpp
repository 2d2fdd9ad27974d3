/*
 * Makes the inputs a player cannot play as they should be, and pairs each kind with the error
 * expected of it. addBadInputRows() turns that table into test data, and a BadInputFile then makes
 * one row's input on disk. Its constructor clears the path first, then writes generated bytes or
 * cuts, copies, names or relabels a whole file that a callback supplies. The path may be opened
 * once made() is true. The destructor undoes what two of the kinds leave behind.
 */
#include "BadInputs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Format = VideoFixtures::Format;

const QList<BadInputCase>& badInputs() {
    static const QList<BadInputCase> cases = {
        {"missing file", BadInput::Missing, QStringLiteral("File not found")},
        {"directory", BadInput::Directory, QStringLiteral("Is a directory")},
        {"unreadable", BadInput::Unreadable, QStringLiteral("Permission denied")},
        {"in a folder without search permission", BadInput::Unsearchable,
         QStringLiteral("Permission denied")},
        {"random bytes", BadInput::RandomBytes, QStringLiteral("Unrecognized file format")},
        {"zero bytes", BadInput::ZeroBytes, QStringLiteral("Unrecognized file format")},
        {"truncated MP4", BadInput::TruncatedMp4, QStringLiteral("Unrecognized file format")},
        {"truncated AVI", BadInput::TruncatedAvi, QString()},
        {"playlist", BadInput::Playlist, QStringLiteral("Unrecognized file format")},
        {"FIFO that nobody writes", BadInput::Fifo,
         QStringLiteral("The file could not be opened in time")},
        {"BMP with a broken header", BadInput::BrokenBmpHeader,
         QStringLiteral("No audio or video data played")},
        {"PNG with a broken header", BadInput::BrokenPngHeader,
         QStringLiteral("No audio or video data played")},
        {"MJPEG declared H.264", BadInput::MislabelledStream,
         QStringLiteral("No audio or video data played")},
        {"code no decoder knows", BadInput::UnknownCodec,
         QStringLiteral("No audio or video data played")},
    };
    return cases;
}

void addBadInputRows(const std::function<bool(const BadInputCase&)>& wanted) {
    // Columns come before rows, and each row streams its values in this order and with these
    // types.
    QTest::addColumn<BadInput>("input");
    QTest::addColumn<QString>("error");
    for (const BadInputCase& c : badInputs())
        if (wanted(c))
            QTest::newRow(c.row) << c.input << c.error;
}

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, '\0');
    // The values run from 0 to 250 and repeat after 251 bytes: index 0 gives 13, index 1 gives
    // 7932 % 251 = 151, index 2 gives 38.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7919 + 13) % 251);
    return bytes;
}

QByteArray redPicture(const char* format) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save leaves the bytes empty, which withHeaderByte() and writeMade() turn into a
    // file not made.
    image.save(&buffer, format);
    return bytes;
}

// The tag stands in the stream's header and in its format's.
QByteArray relabelled(const QByteArray& mjpegAvi, const QByteArray& code) {
    // Works on a copy, as replace() changes its object in place. A code of four bytes keeps the
    // AVI's sizes and offsets true; another length would shift all that follows.
    return QByteArray(mjpegAvi).replace("MJPG", code);
}

namespace {

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // An empty array counts as written, since 0 bytes written equals its size; ZeroBytes relies on
    // this.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray firstHalf(const QString& path) {
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    // The half is rounded down: 1001 bytes give the first 500.
    return source.read(source.size() / 2);
}

QByteArray wholeFile(const QString& path) {
    QFile source(path);
    return source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
}

// Only bytes that were made: an empty file would fail for a reason of its own.
bool writeMade(const QString& path, const QByteArray& bytes) {
    return !bytes.isEmpty() && write(path, bytes);
}

// The picture with one byte of its header set to a value its format has not.
QByteArray withHeaderByte(QByteArray picture, qsizetype at, char value) {
    // The index must lie inside the picture. An empty picture, from a failed save, ends here too
    // and stays empty.
    if (picture.size() <= at)
        return {};
    picture[at] = value;
    return picture;
}

} // namespace

BadInputFile::BadInputFile(BadInput input, const QString& path,
                           const std::function<QString(Format)>& whole)
    : input_(input)
    , given_(path)
    , path_(path) {
    // Clears what an earlier run left: Missing needs the path free, and mkfifo() fails on a name
    // that exists. The result is ignored, as there is often nothing to remove.
    QFile::remove(path);
    switch (input) {
    case BadInput::Missing:
        made_ = true;
        break;
    case BadInput::Directory:
        made_ = QDir().mkpath(path);
        break;
    case BadInput::Unreadable:
        // The permission goes last, once the content is in; the owner may then write the file but
        // not read it.
        made_ = write(path, "x") && QFile::setPermissions(path, QFileDevice::WriteOwner);
        break;
    case BadInput::Unsearchable:
        // Only path_ moves to the video inside; given_ keeps the folder, whose permissions the
        // destructor restores.
        path_ = path + QStringLiteral("/clip.avi");
        // The order matters: the copy needs the folder's search permission, which the last step
        // takes away by leaving out ExeOwner.
        made_ = QDir().mkpath(path) && QFile::copy(whole(Format::AviMjpeg), path_) &&
                QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        break;
    case BadInput::RandomBytes:
        made_ = write(path, randomBytes(4096));
        break;
    case BadInput::ZeroBytes:
        // Uses write() and not writeMade(), which refuses empty content.
        made_ = write(path, {});
        break;
    case BadInput::TruncatedMp4:
        made_ = write(path, firstHalf(whole(Format::Mp4H264)));
        break;
    case BadInput::TruncatedAvi:
        made_ = write(path, firstHalf(whole(Format::AviMjpeg)));
        break;
    case BadInput::Playlist:
        made_ = write(path, QFile::encodeName(whole(Format::AviMjpeg)) + "\n");
        break;
    case BadInput::Fifo:
        // Opening a FIFO to read normally blocks until a writer comes, and none does before the
        // destructor.
        made_ = mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        break;
    // The depth is a little-endian field of two bytes and offset 28 is its low one, so the header
    // then declares 7 bits per pixel.
    case BadInput::BrokenBmpHeader:
        // The bits per pixel, after the file's header of 14 bytes and the bitmap's first 14.
        made_ = writeMade(path, withHeaderByte(redPicture("BMP"), 28, 7));
        break;
    // 8 bytes of signature, then 4 each for length, type, width and height, make offset 24. PNG
    // allows depths of 1, 2, 4, 8 and 16, so 3 is none of them.
    case BadInput::BrokenPngHeader:
        // The bit depth, after the signature and the image header's length, type and size.
        made_ = writeMade(path, withHeaderByte(redPicture("PNG"), 24, 3));
        break;
    case BadInput::MislabelledStream:
        // If the whole file cannot be read, the empty bytes pass through relabelled() and
        // writeMade() refuses them.
        made_ = writeMade(path, relabelled(wholeFile(whole(Format::AviMjpeg)), "H264"));
        break;
    case BadInput::UnknownCodec:
        made_ = writeMade(path, relabelled(wholeFile(whole(Format::AviMjpeg)), "XXXX"));
        break;
    }
}

BadInputFile::~BadInputFile() {
    if (input_ == BadInput::Unsearchable) {
        // Without the search permission back, the video inside could not be deleted along with its
        // folder.
        QFile::setPermissions(given_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    } else if (input_ == BadInput::Fifo) {
        // Lets an abandoned engine finish its read, so that it can end.
        const int writer = ::open(QFile::encodeName(given_).constData(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK the open fails at once when nobody reads, instead of waiting. When a
        // reader does wait, opening releases it and closing gives it the end of the file.
        if (writer >= 0)
            ::close(writer);
    }
}
