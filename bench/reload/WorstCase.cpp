/*
 * Builds extreme BMP files in memory, writes them to the caller's directory and times loading and
 * scaling each one against a cheaper reference. Each case passes a reference and a measured
 * function to the same median routine, which alternates them, and then prints their ratio with a
 * verdict. The cases share one process, so the peak memory reported at the end builds on what the
 * earlier ones used.
 */
#include "WorstCase.h"

#include "BitmapFile.h"
#include "FloorLoad.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kMaxWidth = 7680;
constexpr int kMaxHeight = 4320;
const QSize kPanel(1920, 1080);

// BMP fields are little-endian, so the lowest byte goes out first whatever the machine's own
// order.
void put32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

QByteArray header(int width, int height, int bitCount, uint32_t compression, uint32_t dataBytes,
                  uint32_t colours) {
    // The pixels follow the 14-byte file header, the 40-byte info header and four bytes for each
    // palette colour: 54 without a palette, 62 with two colours.
    const uint32_t offset = 54 + 4 * colours;
    QByteArray file("BM");
    put32(file, offset + dataBytes);
    put32(file, 0);
    put32(file, offset);
    put32(file, 40);
    put32(file, uint32_t(width));
    put32(file, uint32_t(height));
    // Two 16-bit fields in one write: the plane count, 1, in the low half and the bit count in the
    // high half. For 24 bits the bytes are 01 00 18 00.
    put32(file, 1 | uint32_t(bitCount) << 16);
    put32(file, compression);
    put32(file, dataBytes);
    put32(file, 0);
    put32(file, 0);
    put32(file, colours);
    put32(file, 0);
    // A grey ramp: entry 0 is black and entry 1 is 0x010101.
    for (uint32_t i = 0; i < colours; ++i)
        put32(file, i * 0x10101u);
    return file;
}

QByteArray bmp24(int width, int height) {
    // BMP rows are padded to a multiple of four bytes. A width of 1366 needs 4098 bytes and takes
    // 4100.
    const int stride = (width * 3 + 3) / 4 * 4;
    QByteArray pixels(qsizetype(stride) * height, '\0');
    for (qsizetype i = 0; i < pixels.size(); ++i)
        pixels[i] = char((i * 7) & 0xff);
    return header(width, height, 24, 0, uint32_t(pixels.size()), 0) + pixels;
}

// A few rows of runs and the end of the picture: the rest stays black.
QByteArray rleBomb(int width, int height) {
    QByteArray runs;
    // At a width of 7680 a row holds 30 runs of 255 pixels, which is 60 bytes, and two more end
    // the line. Fifteen such rows make 930 bytes and pass the limit; with the end mark and 62
    // bytes of headers and palette the file has 994.
    while (runs.size() < 900) {
        for (int x = 0; x + 255 <= width; x += 255)
            runs.append("\xff\x01", 2);
        // The length is given because the bytes are zeros, at which a plain C string would end.
        runs.append("\x00\x00", 2);
    }
    runs.append("\x00\x01", 2);
    return header(width, height, 8, 1, uint32_t(runs.size()), 2) + runs;
}

QString write(const QTemporaryDir& dir, const char* name, const QByteArray& bytes,
              qint64 paddedTo = 0) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        (paddedTo > 0 && !file.resize(paddedTo)))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return path;
}

unsigned reload(const QString& path) {
    const QImage picture = loadBitmapFile(path);
    // Reading one pixel of the scaled picture gives the caller a value that depends on the work.
    return picture.scaled(kPanel, Qt::IgnoreAspectRatio, Qt::FastTransformation).pixel(7, 7);
}

double peakMiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // This is the process's high-water mark, in KiB on Linux. It never falls when memory is freed,
    // so only growth between two calls tells anything.
    return double(usage.ru_maxrss) / 1024.0;
}

// Medians of the two, run in turn so that drift in the machine's load falls on both alike.
std::pair<double, double> medians(int rounds, const std::function<unsigned()>& reference,
                                  const std::function<unsigned()>& measured) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> a, b;
    unsigned sink = 0;
    for (int round = 0; round < rounds + 2; ++round) {
        for (auto [into, run] : {std::pair{&a, &reference}, std::pair{&b, &measured}}) {
            const auto start = Clock::now();
            sink += (*run)();
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // The first two rounds warm up caches and the allocator and are not recorded, so each
            // vector ends with exactly the requested number of samples.
            if (round >= 2)
                into->push_back(ms);
        }
    }
    for (auto* v : {&a, &b})
        std::sort(v->begin(), v->end());
    // Using the sum keeps the compiler from dropping the measured calls; the value compared with
    // has no meaning.
    if (sink == 0xdeadbeef)
        std::printf(" ");
    return {a[a.size() / 2], b[b.size() / 2]};
}

void row(const char* name, double referenceMs, double ms, double target) {
    const double ratio = ms / referenceMs;
    std::printf("%-44s %9.2f %9.2f %7.2fx  target <= %.2fx %s\n", name, referenceMs, ms, ratio,
                target, ratio <= target ? "PASS" : "MISS");
}

} // namespace

void reportWorstCases(const QTemporaryDir& dir) {
    std::printf("\nworst cases of one reload (ms: reference, loader + scaling to %dx%d)\n",
                kPanel.width(), kPanel.height());

    const QByteArray fullHd = bmp24(1920, 1080);
    const QString plain = write(dir, "plain.bmp", fullHd);
    // Only the file's length changes: the header still states the unpadded size, so a loader that
    // read to the end of the file would show up in the ratio.
    const QString padded = write(dir, "padded.bmp", fullHd, qint64{900} << 20);
    auto [plainMs, paddedMs] = medians(
        50, [&] { return reload(plain); }, [&] { return reload(padded); });
    row("full HD padded to 900 MiB / unpadded", plainMs, paddedMs, 1.1);

    // Taken after the padded case, so the growth counts only what exceeds the peak so far. It also
    // takes in the bytes built for the largest file and the floor's buffers, not just the loader's
    // memory.
    const double before = peakMiB();
    const QString largest = write(dir, "largest.bmp", bmp24(kMaxWidth, kMaxHeight));
    const size_t pictureBytes = size_t(kMaxWidth) * kMaxHeight * 4;
    auto [floorMs, largestMs] = medians(
        10, [&] { return floorLoad(QFile::encodeName(largest).constData(), pictureBytes); },
        [&] { return reload(largest); });
    row("7680x4320 24-bit / read + one copy", floorMs, largestMs, 1.5);

    const QString bomb = write(dir, "bomb.bmp", rleBomb(kMaxWidth, kMaxHeight));
    auto [fillMs, bombMs] = medians(
        10,
        [&] {
            // The reference allocates a new picture in each round, as a loader must, and fills it
            // with opaque black.
            QImage image(kMaxWidth, kMaxHeight, QImage::Format_RGB32);
            image.fill(0xff000000u);
            return unsigned(image.pixel(7, 7));
        },
        [&] { return reload(bomb); });
    std::printf("(the run-length file is %lld bytes)\n",
                static_cast<long long>(QFile(bomb).size()));
    row("7680x4320 RLE8 / filling a picture that size", fillMs, bombMs, 1.5);
    std::printf("peak resident size grew by %.1f MiB for pictures of %.1f MiB (RGB32)\n",
                peakMiB() - before, double(pictureBytes) / (1 << 20));
}
