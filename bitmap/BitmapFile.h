#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

// Reads the BMP file at path afresh on every call (nothing is cached) and decodes it into an
// opaque Format_RGB32 image. A file of zero bytes is an empty picture: a null QImage.
// Throws EFOpenError, EReadError, EInvalidGraphic or EOSError (Errors.h).
QImage loadBitmapFile(const QString& path);

// What loadBitmapFile reads, with its headers checked: every error it throws but those that
// only decoding the pixels finds (damaged run-length data, memory). Empty for an empty file.
QByteArray readBitmapFile(const QString& path);

// The same rules on bytes already in memory.
QImage decodeBitmap(QByteArrayView bytes);
