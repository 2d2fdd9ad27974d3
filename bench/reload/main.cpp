// Reload cost of a full-HD 24-bit BMP: our loader against the floor of reading the file and
// copying its bytes once into a picture-sized buffer, and against Qt's own BMP reader.
// Then the worst cases, and the main window's UI thread at a reload of the largest picture.

#include "BitmapFile.h"
#include "FloorLoad.h"
#include "UiBlock.h"
#include "WorstCase.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Counted rounds; five more run first and are thrown away.
constexpr int kRounds = 200;

// Appends the lowest byte first whatever the machine's own order, as BMP fields need: 54 becomes
// 36 00 00 00 in hex.
void put32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// Builds the test picture in memory: 54 bytes of headers and 1080 rows of 5760 bytes, 6220854 in
// all.
QByteArray fullHdBmp() {
    // BMP rows are padded to a multiple of four bytes. At 1920 pixels the 5760 bytes already are
    // one, so no padding arises, but another width may need it.
    const int stride = (kWidth * 3 + 3) / 4 * 4;
    QByteArray file("BM");
    put32(file, uint32_t(54 + stride * kHeight));
    put32(file, 0);
    // The pixels start right after the 14-byte file header and the 40-byte info header.
    put32(file, 54);
    put32(file, 40);
    put32(file, kWidth);
    put32(file, kHeight);
    // Two 16-bit fields in one write: the low half comes first in the file and holds 1, the high
    // half 24.
    put32(file, 1 | 24 << 16); // planes, bit count
    put32(file, 0);
    put32(file, uint32_t(stride * kHeight));
    for (int i = 0; i < 4; ++i)
        put32(file, 0);
    QByteArray pixels(qsizetype(stride) * kHeight, '\0');
    // Neighbouring bytes differ by 7 and neighbouring rows by 13, modulo 256, so swapped channels
    // or rows in the wrong order show up when the two readers are compared.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 3; ++x)
            pixels[qsizetype(y) * stride + x] = char((x * 7 + y * 13) & 0xff);
    return file + pixels;
}

struct Stats {
    double median;
    double p95;
};

// Sorts its own copy, which must not be empty. For 200 rounds the median is the value at index 100
// and p95 the one at index 190.
Stats statsOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fullhd.bmp"));
    {
        // The block closes the file, which flushes it, before any reader opens it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(fullHdBmp()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QByteArray nativePath = QFile::encodeName(path);
    const QImage ours = loadBitmapFile(path);
    const QImage qts(path);
    // Both are brought to one format, so only the pixels are compared. A loader that decodes
    // wrongly would make its times worthless, so this comes before the timing.
    if (ours.isNull() ||
        ours.convertToFormat(QImage::Format_RGB32) != qts.convertToFormat(QImage::Format_RGB32)) {
        std::fprintf(stderr, "the loader and Qt's reader disagree\n");
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    std::vector<double> floorMs, oursMs, qtMs;
    unsigned sink = 0;
    auto time = [](std::vector<double>& into, const std::function<void()>& run) {
        const auto start = Clock::now();
        run();
        into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    // Interleaved, so drift in the machine's load falls on all three alike.
    for (int round = 0; round < kRounds + 5; ++round) {
        // Takes the times of rounds 0 to 4, while caches still fill, and is dropped with each
        // round; rounds 5 to 204 give the 200 that count.
        std::vector<double> warm;
        const bool counted = round >= 5;
        // The copy's buffer has four bytes a pixel, 8294400 in all, the size of the decoded
        // picture and not of the 24-bit file.
        time(counted ? floorMs : warm,
             [&] { sink += floorLoad(nativePath.constData(), std::size_t(kWidth) * kHeight * 4); });
        time(counted ? oursMs : warm, [&] { sink += loadBitmapFile(path).pixel(7, 7); });
        time(counted ? qtMs : warm, [&] { sink += QImage(path).pixel(7, 7); });
    }

    const Stats floor = statsOf(floorMs);
    const Stats loader = statsOf(oursMs);
    const Stats qt = statsOf(qtMs);
    std::printf("reload of a %dx%d 24-bit BMP (%lld bytes), %d rounds\n", kWidth, kHeight,
                static_cast<long long>(QFile(path).size()), kRounds);
    std::printf("%-26s %10s %10s %12s %12s\n", "", "median ms", "p95 ms", "median/floor",
                "p95/floor");
    // Each figure is divided by the floor's own counterpart, median by median and p95 by p95, so
    // the floor's row reads 1.00x twice.
    auto row = [&](const char* name, const Stats& s) {
        std::printf("%-26s %10.3f %10.3f %11.2fx %11.2fx\n", name, s.median, s.p95,
                    s.median / floor.median, s.p95 / floor.p95);
    };
    row("floor (read + one copy)", floor);
    row("loadBitmapFile", loader);
    row("QImage(path)", qt);
    // Only the median is judged, and a MISS does not change the exit code.
    const double ratio = loader.median / floor.median;
    std::printf("target loadBitmapFile <= 1.5x floor: %.2fx %s\n", ratio,
                ratio <= 1.5 ? "PASS" : "MISS");
    reportWorstCases(dir);
    reportUiBlock(dir);
    return sink == 0xdeadbeef ? 2 : 0; // keeps the work observable
}
