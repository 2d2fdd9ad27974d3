// Feeds arbitrary bytes to the BMP decoder. Only the decoder's named errors are an answer;
// any other exception, a crash, an over-allocation or a hang is a finding.

#include "BitmapFile.h"
#include "Errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const QImage image = decodeBitmap(QByteArrayView(data, static_cast<qsizetype>(size)));
        if (image.isNull())
            return 0;
        if (image.format() != QImage::Format_RGB32)
            __builtin_trap();
        // Every pixel must have been written: the decoder paints all of them opaque.
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(row[x]) != 255)
                    __builtin_trap();
        }
    } catch (const EReadError&) {
    } catch (const EInvalidGraphic&) {
    }
    return 0;
}
