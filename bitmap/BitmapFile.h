#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

// Reads the BMP file at path afresh on every call (nothing is cached) and decodes it into an
// opaque Format_RGB32 image. A file of zero bytes is an empty picture: a null QImage.
// Throws EFOpenError, EReadError, EInvalidGraphic or EOSError (Errors.h).
QImage loadBitmapFile(const QString& path);

// What loadBitmapFile reads, with its headers checked: every error it throws but those that
// only decoding the pixels finds (damaged run-length data, memory). Empty for an empty file.
QByteArray readBitmapFile(const QString& path);

// A BMP file opened, with what its first bytes tell checked at once: that it opens, is a
// regular file, has headers that hold, and would not need more read than a picture may. The
// rest is read afterwards, on any thread, from the file as it was opened: read() gives what
// readBitmapFile does and throws what it throws besides.
class OpenBitmapFile {
public:
    static OpenBitmapFile open(const QString& path);
    QByteArray read() const;

private:
    OpenBitmapFile() = default;
    struct FileDescriptor {
        int fd;
        ~FileDescriptor();
    };
    std::shared_ptr<const FileDescriptor> fd_;
    QByteArray head_;
    std::int64_t wanted_ = 0;
};

// The same rules on bytes already in memory.
QImage decodeBitmap(QByteArrayView bytes);
