#include "BitmapFile.h"
#include "Errors.h"
#include "UserPermissions.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <array>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// What a failing file case makes of its path before the load.
enum class Preparation { None, Unreadable, Pipe };

// --- A small BMP writer: the tests encode known pixels and expect exactly those back. ---

struct Header {
    // Chooses the layout in bmpFile: 12 gives the short core form, and other values give the
    // 40-byte form, filled with zeros up to this size.
    int size = 40; // 12 core, 40 info, 124 V5
    int32_t width = 0;
    int32_t height = 0; // negative: rows top-down
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    // Written as given and not taken from the palette's length. The case with six colours sets 6;
    // the other headers leave 0.
    uint32_t coloursUsed = 0;
    // In the order red, green, blue. A header longer than 40 bytes has room for them inside, so
    // there they are written whatever the compression is.
    std::array<uint32_t, 3> masks{}; // written for BI_BITFIELDS
};

// Little-endian, as BMP fields are: 0x1234 becomes 34 12. Bits above the low 16 are dropped, so a
// negative number cast to unsigned keeps its two's complement form.
void put16(QByteArray& out, uint32_t v) {
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}
// Low half first, so 0x12345678 becomes 78 56 34 12.
void put32(QByteArray& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// File header, info header, masks, palette, then the pixel bytes.
QByteArray bmpFile(const Header& h, const std::vector<QRgb>& palette, const QByteArray& pixels) {
    // Gathers all that stands between the 14-byte file header and the pixels. The file header is
    // written last because its size and pixel offset fields depend on the final length of this
    // part.
    QByteArray info;
    put32(info, uint32_t(h.size));
    // The core form has 16-bit dimensions and no field for compression or colour count, so those
    // members of the header are ignored here.
    if (h.size == 12) {
        put16(info, uint32_t(h.width));
        put16(info, uint32_t(h.height));
        put16(info, h.planes);
        put16(info, h.bitCount);
    } else {
        put32(info, uint32_t(h.width));
        put32(info, uint32_t(h.height));
        put16(info, h.planes);
        put16(info, h.bitCount);
        put32(info, h.compression);
        put32(info, uint32_t(pixels.size()));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, h.coloursUsed);
        put32(info, 0);
        // After a 40-byte header the masks are extra bytes, and the pixels then start at 14 + 40 +
        // 12 = 66. In a longer header they count towards its declared size.
        if (h.size > 40 || h.compression == 3)
            for (const uint32_t mask : h.masks)
                put32(info, mask);
        // A 124-byte header has 52 bytes written by now and gets 72 zeros. A 40-byte one is
        // already full, so nothing is added.
        while (info.size() < h.size)
            info.append('\0');
    }
    // Entries are stored blue, green, red. The fourth byte is left out after a core header, whose
    // entries are three bytes long.
    for (const QRgb c : palette) {
        info.append(char(qBlue(c)));
        info.append(char(qGreen(c)));
        info.append(char(qRed(c)));
        if (h.size != 12)
            info.append('\0');
    }
    QByteArray file("BM");
    put32(file, uint32_t(14 + info.size() + pixels.size()));
    put32(file, 0);
    // The pixel offset: with a 40-byte header and 256 colours it is 14 + 40 + 1024 = 1078.
    put32(file, uint32_t(14 + info.size()));
    return file + info + pixels;
}

// A picture given as one value per pixel, top row first.
struct Grid {
    int width;
    int height;
    // Row after row, width * height values. A value is a palette index, or -1 for a pixel that an
    // RLE stream leaves out.
    std::vector<int> cells;
    int at(int x, int y) const { return cells[size_t(y * width + x)]; }
};

// Values stay in 0..modulo-1, so a modulo of 1 << bits fits the bit count. Cell (2,1) with modulo
// 16 is (14 + 3 + 2) % 16 = 3. The product term keeps rows from being plain shifted copies of one
// another.
Grid patternGrid(int width, int height, int modulo) {
    Grid grid{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grid.cells.push_back((x * 7 + y * 3 + (x * y) % 5) % modulo);
    return grid;
}

// The steps 37, 91 and 13 are odd, so up to 256 entries no channel repeats a value, and a wrong
// index shows as a wrong colour. Entry 0 is (11, 3, 255) and entry 1 is (48, 94, 242).
std::vector<QRgb> distinctPalette(int count) {
    std::vector<QRgb> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back(qRgb((i * 37 + 11) & 0xff, (i * 91 + 3) & 0xff, (255 - i * 13) & 0xff));
    return palette;
}

// Indexes packed most significant bits first, rows bottom-up unless top-down, each padded to
// 4 bytes.
QByteArray packIndexes(const Grid& grid, int bitCount, bool topDown) {
    QByteArray out;
    for (int r = 0; r < grid.height; ++r) {
        // r counts rows in file order and y is the grid row it holds: in a bottom-up file of 5
        // rows, the first one stored is y = 4.
        const int y = topDown ? r : grid.height - 1 - r;
        QByteArray row;
        unsigned acc = 0;
        int bits = 0;
        for (int x = 0; x < grid.width; ++x) {
            // Relies on bitCount dividing 8, so that bits lands exactly on 8, and on cells that
            // fit the bit count. A cell of -1 would set every bit of the byte, so grids with gaps
            // go to rleEncode instead.
            acc = (acc << bitCount) | unsigned(grid.at(x, y));
            bits += bitCount;
            if (bits == 8) {
                row.append(char(acc));
                acc = 0;
                bits = 0;
            }
        }
        // Moves the leftover bits to the top of the last byte. With 7 pixels at 1 bit each, seven
        // bits are shifted left by one and the lowest bit is unused.
        if (bits > 0)
            row.append(char(acc << (8 - bits)));
        // A row of 5 indexes at 8 bits takes 5 bytes and 3 of padding.
        while (row.size() % 4 != 0)
            row.append('\0');
        out += row;
    }
    return out;
}

// Left-out cells are expected as black. Indexes are not checked against the palette, so it must
// cover each value in the grid.
QImage paletteImage(const Grid& grid, const std::vector<QRgb>& palette) {
    QImage image(grid.width, grid.height, QImage::Format_RGB32);
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x) {
            const int v = grid.at(x, y);
            image.setPixel(x, y, v < 0 ? qRgb(0, 0, 0) : palette[size_t(v)]);
        }
    return image;
}

// Direct colour: a pattern of colours, each channel quantised to the mask's bits the way an
// encoder would, and what a reader must make of it (rounded back to 0..255).
struct Channel {
    uint32_t mask;
    // countr_zero gives 32 for a zero mask, and shifting a 32-bit value by 32 is undefined, hence
    // the separate case.
    int shift() const { return mask ? std::countr_zero(mask) : 0; }
    // The largest value the channel holds, provided the mask has no holes: 0x7e0 shifted down by 5
    // is 63.
    uint32_t max() const { return mask >> shift(); }
    // Adding 127, half of 255, rounds to the nearest step. In 5 bits, 200 becomes (200 * 31 + 127)
    // / 255 = 24. The 64-bit product leaves room for wide masks.
    uint32_t encode(int c) const { return uint32_t((uint64_t(c) * max() + 127) / 255); }
    // The same rounding in the other direction: 24 in 5 bits becomes (24 * 255 + 15) / 31 = 197,
    // not the 200 it came from. The mask must not be zero, since max() is the divisor.
    int decode(uint32_t q) const { return int((uint64_t(q) * 255 + max() / 2) / max()); }
};

struct Direct {
    QByteArray pixels;
    QImage expected;
};

// Builds the file bytes and the picture to expect in one pass. The expected colours go through
// encode and decode, so the loss from narrow channels is already in them and the comparison can be
// exact.
Direct directPixels(int width, int height, int bitCount, std::array<uint32_t, 3> masks,
                    bool topDown) {
    Direct d{{}, QImage(width, height, QImage::Format_RGB32)};
    const std::array<Channel, 3> ch{Channel{masks[0]}, Channel{masks[1]}, Channel{masks[2]}};
    const int bytesPerPixel = bitCount / 8;
    for (int r = 0; r < height; ++r) {
        const int y = topDown ? r : height - 1 - r;
        QByteArray row;
        for (int x = 0; x < width; ++x) {
            // The factors differ per channel and per axis, so swapped channels or misplaced rows
            // give other colours. Masking with 0xff wraps both large and negative results into a
            // byte.
            const std::array<int, 3> c{(x * 29 + y * 7) & 0xff, (x * 3 + y * 53) & 0xff,
                                       (255 - x * 11 - y) & 0xff};
            uint32_t pixel = 0;
            std::array<int, 3> back{};
            for (int i = 0; i < 3; ++i) {
                const uint32_t q = ch[size_t(i)].encode(c[size_t(i)]);
                pixel |= q << ch[size_t(i)].shift();
                back[size_t(i)] = ch[size_t(i)].decode(q);
            }
            // Limited to the layout whose top byte no mask covers. With 10-10-10 fields that byte
            // holds red bits, and setting it would change the colour.
            if (bitCount == 32 && masks[0] == 0xff0000u)
                pixel |= 0x5a000000u; // a stray alpha byte the reader must ignore
            // Lowest byte first, so 24-bit pixels come out as blue, green, red.
            for (int b = 0; b < bytesPerPixel; ++b)
                row.append(char((pixel >> (8 * b)) & 0xff));
            d.expected.setPixel(x, y, qRgb(back[0], back[1], back[2]));
        }
        // At 24 bits, one pixel takes 3 bytes and 1 of padding, and 7 pixels take 21 and 3.
        while (row.size() % 4 != 0)
            row.append('\0');
        d.pixels += row;
    }
    return d;
}

// Run-length encoding of a grid (cells of -1 are left out: delta, end of line, end of bitmap).
QByteArray rleEncode(const Grid& grid, bool four) {
    QByteArray out;
    // Writes one two-byte code. A first byte above 0 is a run length followed by its value. After
    // a 0, the second byte means end of line (0), end of bitmap (1), delta (2), or a literal
    // stretch of that many pixels (3 and up).
    auto code = [&out](int a, int b) {
        out.append(char(a));
        out.append(char(b));
    };
    // Counted from the bottom, as the file stores rows. Rows above it need no codes, because the
    // end of bitmap leaves them untouched. It stays -1 when the grid holds no pixel at all.
    int lastRow = -1; // the last file row that holds a pixel
    for (int r = 0; r < grid.height; ++r)
        for (int x = 0; x < grid.width; ++x)
            if (grid.at(x, grid.height - 1 - r) >= 0)
                lastRow = r;
    for (int r = 0; r <= lastRow; ++r) {
        const int y = grid.height - 1 - r;
        int x = 0;
        bool any = false;
        for (int i = 0; i < grid.width; ++i)
            any = any || grid.at(i, y) >= 0;
        // An empty row is a delta of 0 columns and 1 row. The position is already at column 0,
        // either at the start or after the previous row's end of line, so no end of line is needed
        // here.
        if (!any) {
            code(0, 2);
            code(0, 1);
            continue;
        }
        while (x < grid.width) {
            int end = x;
            while (end < grid.width && grid.at(end, y) < 0)
                ++end;
            // A gap that reaches the row's end costs nothing, because the end of line or of bitmap
            // skips it.
            if (end == grid.width)
                break;
            // A gap inside the row becomes a delta to the right. Seven missing pixels are 00 02 07
            // 00. The distance is one byte, so a gap may be at most 255 wide.
            if (end > x) {
                code(0, 2);
                code(end - x, 0);
                x = end;
            }
            // The longest run: one value, or for RLE4 two values taking turns.
            const int a = grid.at(x, y);
            // Is -1 at the row's end or before a gap. An RLE4 pixel with no neighbour therefore
            // starts no pair, and its run stays at 1.
            const int b = x + 1 < grid.width ? grid.at(x + 1, y) : -1;
            const bool pairs = four && b >= 0;
            // Counts how far the row follows a, b, a, b for a pair, or a alone otherwise. The cap
            // of 255 is the most the count byte holds, and a longer run goes on in another code.
            int run = 1;
            while (x + run < grid.width && run < 255 &&
                   grid.at(x + run, y) == (pairs && run % 2 ? b : a))
                ++run;
            // For RLE4 a run this long means b was a real value, so it is safe to merge: 3, 7, 3
            // becomes 03 37. Shorter repeats are left to the literal branch.
            if (run >= 3) {
                code(run, four ? (a << 4) | b : a);
                x += run;
                continue;
            }
            int lit = 0; // literal stretch up to the next gap or repeat
            while (x + lit < grid.width && lit < 255 && grid.at(x + lit, y) >= 0 &&
                   !(x + lit + 2 < grid.width && grid.at(x + lit, y) == grid.at(x + lit + 1, y) &&
                     grid.at(x + lit, y) == grid.at(x + lit + 2, y)))
                ++lit;
            // The counts 0, 1 and 2 after a zero byte are the escape codes, so a literal cannot be
            // that short. One pixel goes out as a run of 1 and the loop looks again from the next.
            if (lit < 3) {
                code(1, four ? a << 4 | a : a);
                ++x;
                continue;
            }
            code(0, lit);
            QByteArray bytes;
            for (int i = 0; i < lit; ++i) {
                const int v = grid.at(x + i, y);
                // RLE8 stores a byte per value. RLE4 stores two, the first in the high half, so an
                // odd stretch leaves the last low half zero.
                if (!four)
                    bytes.append(char(v));
                else if (i % 2 == 0)
                    bytes.append(char(v << 4));
                else
                    bytes.back() = char(bytes.back() | v);
            }
            // Literal data is padded to an even number of bytes: five RLE4 values take 3 bytes and
            // one zero. Without it a reader would take the next code from the wrong byte.
            if (bytes.size() % 2)
                bytes.append('\0');
            out += bytes;
            x += lit;
        }
        // The end of bitmap stands in for the last row's end of line.
        code(0, r == lastRow ? 1 : 0);
    }
    // With no pixel to encode the loop does not run, and the stream is just an end of bitmap.
    if (lastRow < 0)
        code(0, 1);
    return out;
}

// An RLE picture: repeats, stretches of distinct values, and pixels left out.
Grid rleGrid(int width, int height, int modulo) {
    Grid grid = patternGrid(width, height, modulo);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The rules below are applied in order and a later one wins: cell (4,1) first gets the
            // run value 1 and then becomes -1.
            int& v = grid.cells[size_t(y * width + x)];
            if (x >= 2 && x < 9)
                v = (y % modulo); // a run
            if (y == 1 && x >= 4 && x < 11)
                v = -1; // a gap in the middle of a row
            if (y == 2 && x > 12)
                v = -1; // the rest of a row
            if (y == 3)
                v = -1; // a whole row
            // Row 0 is the top one and so the last in the file. Its pixels after column 5 are
            // skipped by the end of bitmap, not by an end of line.
            if (y == 0 && x > 5)
                v = -1; // the end of the picture
        }
    return grid;
}

// An indexed picture of the grid's colours, plain or run-length (RLE8, or RLE4 at 4 bits): its
// header and its pixels as the file holds them.
struct IndexedPicture {
    Header header;
    QByteArray pixels;
};
IndexedPicture indexedPicture(const Grid& grid, int bitCount, uint32_t compression,
                              uint32_t coloursUsed) {
    IndexedPicture picture;
    picture.header.width = grid.width;
    picture.header.height = grid.height;
    picture.header.bitCount = uint16_t(bitCount);
    picture.header.compression = compression;
    picture.header.coloursUsed = coloursUsed;
    picture.pixels =
        compression != 0 ? rleEncode(grid, bitCount == 4) : packIndexes(grid, bitCount, false);
    return picture;
}

// The intact file that the failure cases damage: 1078 bytes before the pixels, then 3 rows of 8,
// 1102 in all. The field offsets used there belong to this 40-byte header: 10 pixel offset, 14
// header size, 18 width, 22 height, 26 planes, 28 bit count, 30 compression, 46 colours used.
QByteArray validPal8() {
    const Grid grid = patternGrid(5, 3, 256);
    Header h;
    h.width = 5;
    h.height = 3;
    h.bitCount = 8;
    return bmpFile(h, distinctPalette(256), packIndexes(grid, 8, false));
}

// Works on its own copy, so the original stays intact for the next row and calls can be nested to
// change two fields. The four bytes must lie inside the file.
QByteArray with32(QByteArray file, int offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file[offset + i] = char((value >> (8 * i)) & 0xff);
    return file;
}
QByteArray with16(QByteArray file, int offset, uint32_t value) {
    file[offset] = char(value & 0xff);
    file[offset + 1] = char((value >> 8) & 0xff);
    return file;
}

// The outcome of a call: the error's class and text, or nothing when it returned.
struct Failure {
    QString kind;
    QString message;
};

// A system error carries its code in the kind, as in "EOSError 21", so a comparison of strings
// checks both. An exception of a class not listed here passes on to the caller.
std::optional<Failure> failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EFOpenError& e) {
        return Failure{QStringLiteral("EFOpenError"), e.message()};
    } catch (const EReadError& e) {
        return Failure{QStringLiteral("EReadError"), e.message()};
    } catch (const EInvalidGraphic& e) {
        return Failure{QStringLiteral("EInvalidGraphic"), e.message()};
    } catch (const EOSError& e) {
        return Failure{QStringLiteral("EOSError %1").arg(e.code()), e.message()};
    }
    return std::nullopt;
}

// A load run in a child process: a reader that writes past its own memory dies there, and
// shows here as a failed check rather than as the end of the test.
struct Apart {
    QString died; // how the child ended, when it did not end by itself
    std::optional<Failure> failure;
    QImage image;
};

Apart loadApart(const QString& path) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {QStringLiteral("no pipe: %1").arg(errno), {}, {}};
    const pid_t child = ::fork();
    if (child < 0)
        return {QStringLiteral("no fork: %1").arg(errno), {}, {}};
    if (child == 0) {
        // The test's own crash report belongs to the parent.
        std::signal(SIGABRT, SIG_DFL);
        std::signal(SIGSEGV, SIG_DFL);
        ::close(fds[0]);
        QImage image;
        const auto failure = failureOf([&] { image = loadBitmapFile(path); });
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream << bool(failure) << (failure ? failure->kind : QString())
               << (failure ? failure->message : QString()) << qint32(image.width())
               << qint32(image.height())
               << QByteArray(reinterpret_cast<const char*>(image.constBits()),
                             image.isNull() ? 0 : qsizetype(image.sizeInBytes()));
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t wrote =
                ::write(fds[1], out.constData() + done, size_t(out.size() - done));
            if (wrote <= 0)
                ::_exit(2);
            done += wrote;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray in;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        in.append(buffer, got);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return {QStringLiteral("killed by signal %1 (%2)")
                    .arg(WTERMSIG(status))
                    .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status)))),
                {},
                {}};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {QStringLiteral("exited with %1").arg(WEXITSTATUS(status)), {}, {}};
    QDataStream stream(in);
    bool failed = false;
    Failure failure;
    qint32 width = 0;
    qint32 height = 0;
    QByteArray bits;
    stream >> failed >> failure.kind >> failure.message >> width >> height >> bits;
    Apart apart;
    if (failed)
        apart.failure = failure;
    if (width > 0 && height > 0) {
        apart.image = QImage(width, height, QImage::Format_RGB32);
        if (bits.size() != apart.image.sizeInBytes())
            return {QStringLiteral("sent %1 bytes of picture").arg(bits.size()), {}, {}};
        std::memcpy(apart.image.bits(), bits.constData(), size_t(bits.size()));
    }
    return apart;
}

// What this process has read through the system so far, or -1 when the system does not say.
qint64 bytesReadSoFar() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    return -1;
}

// An existing file is emptied first. Rows of a test reuse one path, and a shorter picture must not
// keep the tail of an earlier one.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Compares RGB of every pixel the reference shows opaque, each channel within tolerance;
// names the first difference.
QString differenceFrom(const QImage& decoded, const QImage& reference, int tolerance = 0) {
    // Tested first, so the pixel loop below stays inside both images.
    if (decoded.size() != reference.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(decoded.width())
            .arg(decoded.height())
            .arg(reference.width())
            .arg(reference.height());
    // This format has an alpha channel to read, whatever the reference was stored as. Pixels that
    // are not fully opaque are left out of the comparison.
    const QImage ref = reference.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < ref.height(); ++y)
        for (int x = 0; x < ref.width(); ++x) {
            const QRgb want = ref.pixel(x, y);
            const QRgb got = decoded.pixel(x, y);
            const bool near = std::abs(qRed(want) - qRed(got)) <= tolerance &&
                              std::abs(qGreen(want) - qGreen(got)) <= tolerance &&
                              std::abs(qBlue(want) - qBlue(got)) <= tolerance;
            if (qAlpha(want) == 255 && !near)
                return QStringLiteral("pixel (%1,%2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(got & 0xffffff, 6, 16, QLatin1Char('0'))
                    .arg(want & 0xffffff, 6, 16, QLatin1Char('0'));
        }
    // An empty string means a match, which lets a failed QCOMPARE print the difference itself.
    return {};
}

// Names the first pixel whose stored word is not opaque: an RGB32 image holds 0xff there.
QString firstNotOpaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] >> 24 != 0xff)
                return QStringLiteral("pixel (%1,%2) is stored as %3")
                    .arg(x)
                    .arg(y)
                    .arg(row[x], 8, 16, QLatin1Char('0'));
    }
    return {};
}

// The kinds a sample file may end in. EOSError is not among them, since it reports a failing
// system call and not a bad picture.
const char* const kNamedErrors[] = {"EFOpenError", "EReadError", "EInvalidGraphic"};

} // namespace

// Lets the enum travel through a test data column, which stores it in a QVariant. It has to stand
// at global scope, before the first use.
Q_DECLARE_METATYPE(Preparation)

class BitmapFileTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // As root too: a file the user may not read fails as it would for the user.
        QVERIFY(meetFilePermissionsAsAUser());
        QVERIFY(dir_.isValid());
    }

    void decodesEncodedPixels_data();
    void decodesEncodedPixels();
    void namedFailures_data();
    void namedFailures();
    void fileFailures_data();
    void fileFailures();
    void zeroByteFileIsAnEmptyPicture();
    void reloadReadsTheFileAfresh();
    void coloursPastTheBitCountAreIgnored_data();
    void coloursPastTheBitCountAreIgnored();
    void readsNoFurtherThanThePictureNeeds_data();
    void aProfileTooFarToReadIsRefusedUnread_data();
    void aProfileTooFarToReadIsRefusedUnread();
    void readsNoFurtherThanThePictureNeeds();
    void suite_data();
    void suite();

private:
    QTemporaryDir dir_;
};

void BitmapFileTest::decodesEncodedPixels_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QImage>("expected");

    for (const int bits : {1, 2, 4, 8}) {
        for (const int width : {1, 7, 13}) { // every padding of a row
            const Grid grid = patternGrid(width, 5, 1 << bits);
            const auto palette = distinctPalette(1 << bits);
            Header h;
            h.width = width;
            h.height = 5;
            h.bitCount = uint16_t(bits);
            QTest::addRow("%d bpp, width %d", bits, width)
                << bmpFile(h, palette, packIndexes(grid, bits, false))
                << paletteImage(grid, palette);
        }
    }
    // Fewer colours than the bit count allows, told by the colour count or only by where the
    // pixels start; indexes past them are black.
    struct ShortPalette {
        const char* name;
        int bitCount;
        uint32_t compression;
        int colours;
        bool counted;
    };
    const ShortPalette shortPalettes[] = {
        {"1 bpp, one colour counted", 1, 0, 1, true},
        {"1 bpp, one colour before the pixels", 1, 0, 1, false},
        {"2 bpp, three colours counted", 2, 0, 3, true},
        {"4 bpp, five colours counted", 4, 0, 5, true},
        {"4 bpp, five colours before the pixels", 4, 0, 5, false},
        {"8 bpp, short palette, indexes past it", 8, 0, 6, true},
        {"8 bpp, six colours before the pixels", 8, 0, 6, false},
        {"RLE4, five colours counted", 4, 2, 5, true},
        {"RLE8, six colours before the pixels", 8, 1, 6, false},
    };
    for (const ShortPalette& c : shortPalettes) {
        const int indexes = std::min(1 << c.bitCount, 16);
        const bool rle = c.compression != 0;
        const Grid grid = rle ? rleGrid(17, 6, indexes) : patternGrid(9, 4, indexes);
        const auto palette = distinctPalette(c.colours);
        const IndexedPicture picture =
            indexedPicture(grid, c.bitCount, c.compression, c.counted ? uint32_t(c.colours) : 0);
        std::vector<QRgb> shown = palette;
        shown.resize(size_t(indexes), qRgb(0, 0, 0));
        QTest::newRow(c.name) << bmpFile(picture.header, palette, picture.pixels)
                              << paletteImage(grid, shown);
    }
    {
        const Grid grid = patternGrid(11, 6, 256);
        const auto palette = distinctPalette(256);
        Header h;
        h.width = 11;
        h.height = -6;
        h.bitCount = 8;
        QTest::newRow("8 bpp, top-down")
            << bmpFile(h, palette, packIndexes(grid, 8, true)) << paletteImage(grid, palette);
        h.size = 12;
        h.height = 6;
        QTest::newRow("8 bpp, OS/2 core header")
            << bmpFile(h, palette, packIndexes(grid, 8, false)) << paletteImage(grid, palette);
        h.size = 124;
        QTest::newRow("8 bpp, V5 header")
            << bmpFile(h, palette, packIndexes(grid, 8, false)) << paletteImage(grid, palette);
    }
    struct DirectCase {
        const char* name;
        int size;
        int bitCount;
        uint32_t compression;
        std::array<uint32_t, 3> masks;
        bool topDown;
    };
    const DirectCase directCases[] = {
        {"16 bpp, 5-5-5 by default", 40, 16, 0, {0x7c00, 0x3e0, 0x1f}, false},
        {"16 bpp, bit fields 5-6-5", 40, 16, 3, {0xf800, 0x7e0, 0x1f}, false},
        {"16 bpp, bit fields 3-10-3", 124, 16, 3, {0x38, 0xffc0, 0x7}, false},
        {"24 bpp", 40, 24, 0, {0xff0000, 0xff00, 0xff}, false},
        {"24 bpp, top-down", 40, 24, 0, {0xff0000, 0xff00, 0xff}, true},
        {"24 bpp, core header", 12, 24, 0, {0xff0000, 0xff00, 0xff}, false},
        {"32 bpp, alpha byte ignored", 40, 32, 0, {0xff0000, 0xff00, 0xff}, false},
        {"32 bpp, bit fields 10-10-10", 40, 32, 3, {0x3ff00000, 0xffc00, 0x3ff}, false},
        {"32 bpp, bit fields blue-green-red", 108, 32, 3, {0xff, 0xff00, 0xff0000}, true},
    };
    for (const DirectCase& c : directCases) {
        // 21 runs the four-pixel groups several times before the row's tail.
        for (const int width : {1, 6, 7, 21}) {
            const Direct d = directPixels(width, 5, c.bitCount, c.masks, c.topDown);
            Header h;
            h.size = c.size;
            h.width = width;
            h.height = c.topDown ? -5 : 5;
            h.bitCount = uint16_t(c.bitCount);
            h.compression = c.compression;
            h.masks = c.masks;
            QTest::addRow("%s, width %d", c.name, width) << bmpFile(h, {}, d.pixels) << d.expected;
        }
    }
    for (const bool four : {false, true}) {
        const Grid grid = rleGrid(17, 6, four ? 16 : 256);
        const auto palette = distinctPalette(four ? 16 : 256);
        Header h;
        h.width = 17;
        h.height = 6;
        h.bitCount = four ? 4 : 8;
        h.compression = four ? 2 : 1;
        QTest::addRow("RLE%d: runs, literals, delta, end of line and bitmap", four ? 4 : 8)
            << bmpFile(h, palette, rleEncode(grid, four)) << paletteImage(grid, palette);
    }
}

void BitmapFileTest::decodesEncodedPixels() {
    QFETCH(QByteArray, file);
    QFETCH(QImage, expected);

    const QString path = dir_.filePath(QStringLiteral("pixels.bmp"));
    writeFile(path, file);
    const QImage loaded = loadBitmapFile(path);
    QCOMPARE(loaded.format(), QImage::Format_RGB32);
    QCOMPARE(differenceFrom(loaded, expected), QString());
    QCOMPARE(firstNotOpaque(loaded), QString());
    QCOMPARE(decodeBitmap(file), loaded);
}

void BitmapFileTest::namedFailures_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("kind");

    const QByteArray pal8 = validPal8();
    const QString read = QStringLiteral("EReadError");
    const QString bad = QStringLiteral("EInvalidGraphic");
    // Each length ends inside the 14-byte file header. Zero is left out because an empty file is
    // an empty picture, not an error.
    for (int n = 1; n < 14; ++n)
        QTest::addRow("%d bytes", n) << pal8.left(n) << read;
    QTest::newRow("ends inside the info header") << pal8.left(30) << read;
    QTest::newRow("ends inside the colour table") << pal8.left(14 + 40 + 4 * 100) << read;
    // The missing byte is row padding, since 5 indexes are padded to 8. A last row without its
    // full padding still counts as cut off.
    QTest::newRow("ends inside the pixels") << pal8.left(pal8.size() - 1) << read;
    QTest::newRow("not BM") << with16(pal8, 0, 'M' | 'B' << 8) << bad;
    QTest::newRow("planes 2") << with16(pal8, 26, 2) << bad;
    QTest::newRow("header size 41") << with32(pal8, 14, 41) << bad;
    QTest::newRow("bit count 7") << with16(pal8, 28, 7) << bad;
    QTest::newRow("bit count 64") << with16(pal8, 28, 64) << bad;
    QTest::newRow("RLE8 at 4 bpp") << with32(with16(pal8, 28, 4), 30, 1) << bad;
    QTest::newRow("embedded JPEG") << with32(pal8, 30, 4) << bad;
    QTest::newRow("width 0") << with32(pal8, 18, 0) << bad;
    // A negative width is refused, while a negative height is valid and means top-down rows.
    QTest::newRow("width negative") << with32(pal8, 18, uint32_t(-5)) << bad;
    QTest::newRow("height 0") << with32(pal8, 22, 0) << bad;
    // This value has no positive counterpart in 32 bits, so negating it to get a row count would
    // overflow.
    QTest::newRow("height most negative") << with32(pal8, 22, 0x80000000u) << bad;
    QTest::newRow("100000 x 100000") << with32(with32(pal8, 18, 100000), 22, 100000) << bad;
    // One row of this width is far below the pixel limit, so it is the side length that is
    // refused. A width of 32768 is accepted further down and fails there for want of pixels.
    QTest::newRow("32769 wide") << with32(with32(pal8, 18, 32769), 22, 1) << bad;
    QTest::newRow("16384 x 16384") << with32(with32(pal8, 18, 16384), 22, 16384) << bad;
    // More pixels than the largest screen, 7680 x 4320, has: no panel can show them.
    QTest::newRow("7681 x 4320") << with32(with32(pal8, 18, 7681), 22, 4320) << bad;
    QTest::newRow("7680 x 4321") << with32(with32(pal8, 18, 7680), 22, 4321) << bad;
    // Exactly at the limit, so the size passes and the short file gives the read error. The kind
    // of error thus shows which check was reached.
    QTest::newRow("7680 x 4320 in a 5 x 3 file")
        << with32(with32(pal8, 18, 7680), 22, 4320) << read;
    // 32768 * 1012 is 33161216, just within the 33177600 pixels of 7680 x 4320; one more row would
    // exceed them.
    QTest::newRow("32768 x 1012 in a 5 x 3 file")
        << with32(with32(pal8, 18, 32768), 22, 1012) << read;
    QTest::newRow("100 x 100 in a 5 x 3 file") << with32(with32(pal8, 18, 100), 22, 100) << read;
    QTest::newRow("colour count beyond the file") << with32(pal8, 46, 0x12345678) << read;
    QTest::newRow("pixel offset inside the header") << with32(pal8, 10, 20) << bad;
    QTest::newRow("pixel offset past the end") << with32(pal8, 10, 0x7fffffff) << read;

    Header h;
    h.width = 4;
    h.height = 2;
    h.bitCount = 16;
    h.compression = 3;
    // Two rows of four 16-bit pixels need just these 16 bytes, so the masks are at fault and not
    // the length.
    const QByteArray pixels(16, '\0');
    h.masks = {0xf800, 0xfe0, 0x1f};
    QTest::newRow("bit fields overlap") << bmpFile(h, {}, pixels) << bad;
    h.masks = {0xf100, 0x7e0, 0x1f};
    QTest::newRow("bit field with a hole") << bmpFile(h, {}, pixels) << bad;
    h.masks = {0x1f0000, 0x7e0, 0x1f};
    QTest::newRow("bit field wider than the pixel") << bmpFile(h, {}, pixels) << bad;
    h.masks = {0, 0, 0};
    QTest::newRow("no bit fields") << bmpFile(h, {}, pixels) << bad;
    // Keeps one mask and half of the second.
    QTest::newRow("bit fields cut off") << bmpFile(h, {}, {}).left(14 + 40 + 6) << read;

    h = Header{};
    h.width = 4;
    h.height = 2;
    h.bitCount = 8;
    h.compression = 1;
    const auto palette = distinctPalette(4);
    QTest::newRow("RLE run past the row's end") << bmpFile(h, palette, "\x05\x01\x00\x01") << bad;
    // These streams contain zero bytes, so the length is given: a QByteArray made from the
    // characters alone would stop at the first one. Here a literal of 5 meets a row of 4.
    QTest::newRow("RLE literal past the row's end")
        << bmpFile(h, palette, QByteArray("\x00\x05\x01\x02\x03\x01\x02\x00", 8)) << bad;
    // Moves 1 to the right and 5 up in a picture of two rows.
    QTest::newRow("RLE delta out of the picture")
        << bmpFile(h, palette, QByteArray("\x00\x02\x01\x05\x01\x01", 6)) << bad;
    // Two ends of line leave both rows behind, and the run after them has nowhere to go.
    QTest::newRow("RLE rows past the top")
        << bmpFile(h, palette, QByteArray("\x00\x00\x00\x00\x01\x01", 6)) << bad;
    QTest::newRow("RLE literal cut off")
        << bmpFile(h, palette, QByteArray("\x00\x04\x01\x02", 4)) << read;
    // The stream is a plain end of bitmap, so the negative height is what is refused: RLE rows run
    // bottom-up.
    h.height = -2;
    QTest::newRow("RLE top-down") << bmpFile(h, palette, QByteArray("\x00\x01", 2)) << bad;
    // Eleven rows of runs in 1 kB, the rest left black: half a gigabyte of picture.
    h.width = 11000;
    h.height = 11000;
    QByteArray runs;
    for (int row = 0; row < 11; ++row) {
        // 43 runs of 255 make 10965 pixels, which fit in the row of 11000. The codes are valid,
        // and the picture's size is the reason to refuse it.
        for (int i = 0; i < 43; ++i)
            runs.append("\xff\x01", 2);
        runs.append("\x00\x00", 2);
    }
    QTest::newRow("RLE 11000 x 11000 in 1 kB")
        << bmpFile(h, palette, runs + QByteArray("\x00\x01", 2)) << bad;
}

void BitmapFileTest::namedFailures() {
    QFETCH(QByteArray, file);
    QFETCH(QString, kind);
    const QString text = kind == QLatin1String("EReadError")
                             ? QStringLiteral("Stream read error")
                             : QStringLiteral("Bitmap image is not valid");

    const auto fromMemory = failureOf([&] { decodeBitmap(file); });
    QVERIFY2(fromMemory, "decoded without an error");
    QCOMPARE(fromMemory->kind, kind);
    QCOMPARE(fromMemory->message, text);

    const QString path = dir_.filePath(QStringLiteral("bad.bmp"));
    writeFile(path, file);
    const auto fromFile = failureOf([&] { loadBitmapFile(path); });
    QVERIFY2(fromFile, "loaded without an error");
    QCOMPARE(fromFile->kind, kind);
    QCOMPARE(fromFile->message, text);

    // Reading finds all but the damage inside run-length data, which only decoding meets.
    const QSet<QByteArray> inThePixels = {
        "RLE run past the row's end", "RLE literal past the row's end",
        "RLE delta out of the picture", "RLE rows past the top", "RLE literal cut off"};
    QByteArray read;
    const auto fromRead = failureOf([&] { read = readBitmapFile(path); });
    if (inThePixels.contains(QTest::currentDataTag())) {
        QVERIFY2(!fromRead, "the read failed on damage inside the pixels");
        QCOMPARE(read, file);
    } else {
        QVERIFY2(fromRead, "read without an error");
        QCOMPARE(fromRead->kind, kind);
        QCOMPARE(fromRead->message, text);
    }
}

void BitmapFileTest::fileFailures_data() {
    QTest::addColumn<QString>("path");
    // The data function builds names; the test itself makes the file, where a failed step can fail
    // or skip that row.
    QTest::addColumn<Preparation>("preparation");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    const QString missing = dir_.filePath(QStringLiteral("absent.bmp"));
    QTest::newRow("missing file")
        << missing << Preparation::None << QStringLiteral("EFOpenError")
        << QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing);
    // A relative path is reported made absolute.
    const QString relative = QStringLiteral("no-such-picture.bmp");
    QTest::newRow("missing file, relative path")
        << relative << Preparation::None << QStringLiteral("EFOpenError")
        << QStringLiteral("Cannot open file \"%1\". No such file or directory")
               .arg(QDir::current().absoluteFilePath(relative));
    const QString locked = dir_.filePath(QStringLiteral("locked.bmp"));
    QTest::newRow("permission denied")
        << locked << Preparation::Unreadable << QStringLiteral("EFOpenError")
        << QStringLiteral("Cannot open file \"%1\". Permission denied").arg(locked);
    // The text spells out 21, the value of EISDIR on Linux, while the kind takes it from the
    // constant.
    QTest::newRow("directory") << dir_.path() << Preparation::None
                               << QStringLiteral("EOSError %1").arg(EISDIR)
                               << QStringLiteral("System Error.  Code: 21.\nIs a directory");
    // A pipe with no writer would block the open, and the window with it, for ever.
    const QString pipe = dir_.filePath(QStringLiteral("pipe.bmp"));
    QTest::newRow("named pipe")
        << pipe << Preparation::Pipe << QStringLiteral("EFOpenError")
        << QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(pipe);
    QTest::newRow("character device")
        << QStringLiteral("/dev/zero") << Preparation::None << QStringLiteral("EFOpenError")
        << QStringLiteral("Cannot open file \"/dev/zero\". Not a regular file");
}

void BitmapFileTest::fileFailures() {
    QFETCH(QString, path);
    QFETCH(Preparation, preparation);
    QFETCH(QString, kind);
    QFETCH(QString, message);

    switch (preparation) {
    case Preparation::None:
        break;
    case Preparation::Unreadable:
        writeFile(path, validPal8());
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        break;
    case Preparation::Pipe:
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    }
    const auto failure = failureOf([&] { loadBitmapFile(path); });
    QVERIFY2(failure, "loaded without an error");
    QCOMPARE(failure->kind, kind);
    QCOMPARE(failure->message, message);
}

void BitmapFileTest::zeroByteFileIsAnEmptyPicture() {
    const QString path = dir_.filePath(QStringLiteral("empty.bmp"));
    writeFile(path, {});
    // Shows that the empty picture comes from an empty file and not from a missing one, which
    // raises an error.
    QVERIFY(QFileInfo(path).exists());
    QVERIFY(loadBitmapFile(path).isNull());
    QVERIFY(decodeBitmap({}).isNull());
}

void BitmapFileTest::reloadReadsTheFileAfresh() {
    // Makes a two-row picture in one colour. Both rows are equal, so the bottom-up order does not
    // matter to the checks.
    auto solid = [](int width, QRgb colour) {
        Header h;
        h.width = width;
        h.height = 2;
        h.bitCount = 24;
        QByteArray row;
        for (int x = 0; x < width; ++x)
            row.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
        while (row.size() % 4)
            row.append('\0');
        return bmpFile(h, {}, row + row);
    };
    const QString path = dir_.filePath(QStringLiteral("reload.bmp"));
    writeFile(path, solid(3, qRgb(200, 10, 10)));
    QCOMPARE(loadBitmapFile(path).pixel(1, 1), qRgb(200, 10, 10));

    // Replaced by rename, as editors save.
    const QString next = dir_.filePath(QStringLiteral("next.bmp"));
    writeFile(next, solid(5, qRgb(10, 10, 200)));
    // The system call replaces an existing target, which QFile::rename refuses to do. The path
    // then names a different file, of another width and colour.
    QVERIFY(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) ==
            0);
    const QImage renamed = loadBitmapFile(path);
    QCOMPARE(renamed.width(), 5);
    QCOMPARE(renamed.pixel(4, 0), qRgb(10, 10, 200));

    // Rewritten in place, smaller, then emptied.
    writeFile(path, solid(2, qRgb(10, 200, 10)));
    // The same file now holds 70 bytes instead of 86, so a length or contents kept from the
    // earlier load would show.
    const QImage rewritten = loadBitmapFile(path);
    QCOMPARE(rewritten.width(), 2);
    QCOMPARE(rewritten.pixel(0, 0), qRgb(10, 200, 10));
    writeFile(path, {});
    QVERIFY(loadBitmapFile(path).isNull());
}

// A colour count larger than the bit count can index: the first colours are the palette,
// the rest are read past.
void BitmapFileTest::coloursPastTheBitCountAreIgnored_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QImage>("expected");

    struct Case {
        int bitCount;
        uint32_t compression;
        int colours;
    };
    const Case cases[] = {{1, 0, 3},   {4, 0, 17},  {4, 2, 40},  {8, 0, 257},
                          {8, 0, 300}, {8, 1, 300}, {8, 0, 4096}};
    for (const Case& c : cases) {
        const int indexes = 1 << c.bitCount;
        const bool rle = c.compression != 0;
        const Grid grid = rle ? rleGrid(17, 6, indexes) : patternGrid(19, 14, indexes);
        const auto palette = distinctPalette(c.colours);
        const IndexedPicture picture =
            indexedPicture(grid, c.bitCount, c.compression, uint32_t(c.colours));
        QTest::addRow("%s%d bpp, %d colours", rle ? "RLE, " : "", c.bitCount, c.colours)
            << bmpFile(picture.header, palette, picture.pixels)
            << paletteImage(grid, std::vector<QRgb>(palette.begin(), palette.begin() + indexes));
    }
}

void BitmapFileTest::coloursPastTheBitCountAreIgnored() {
    QFETCH(QByteArray, file);
    QFETCH(QImage, expected);
    const QString path = dir_.filePath(QStringLiteral("colours.bmp"));
    writeFile(path, file);
    const Apart apart = loadApart(path);
    QCOMPARE(apart.died, QString());
    QVERIFY2(!apart.failure, qPrintable(apart.failure ? apart.failure->message : QString()));
    QCOMPARE(differenceFrom(apart.image, expected), QString());
}

void BitmapFileTest::readsNoFurtherThanThePictureNeeds_data() {
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<qint64>("paddedTo");

    Header h;
    h.width = 3;
    h.height = 2;
    h.bitCount = 24;
    // Two rows of three pixels, each 9 bytes and 3 of padding.
    const QByteArray rgb = bmpFile(h, {},
                                   QByteArray("\x10\x20\x30\x40\x50\x60\x70\x80\x90\0\0\0"
                                              "\xa0\xb0\xc0\xd0\xe0\xf0\x01\x02\x03\0\0\0",
                                              24));
    h.bitCount = 8;
    h.compression = 1;
    // Three pixels of colour 1, an end of line, two of colour 2 and the end of bitmap. The third
    // pixel of the top row is left out.
    const QByteArray rle =
        bmpFile(h, distinctPalette(4), QByteArray("\x03\x01\x00\x00\x02\x02\x00\x01", 8));
    // Holes in a sparse file: the padding costs no disk, but a reader that reads it all would
    // take gigabytes of memory, or refuse the file for its size.
    for (const qint64 size : {qint64{4096}, qint64{900} << 20, qint64{3} << 30}) {
        QTest::addRow("24-bit, padded to %lld bytes", static_cast<long long>(size)) << rgb << size;
        QTest::addRow("RLE8, padded to %lld bytes", static_cast<long long>(size)) << rle << size;
    }
}

void BitmapFileTest::readsNoFurtherThanThePictureNeeds() {
    QFETCH(QByteArray, picture);
    QFETCH(qint64, paddedTo);
    const QImage expected = decodeBitmap(picture);
    QVERIFY(!expected.isNull());
    const QString path = dir_.filePath(QStringLiteral("padded.bmp"));
    writeFile(path, picture);
    // Extends the file with zeros after the picture. Its headers are unchanged and still describe
    // the short one.
    QVERIFY(::truncate(QFile::encodeName(path).constData(), paddedTo) == 0);
    const QImage loaded = loadBitmapFile(path);
    QCOMPARE(differenceFrom(loaded, expected), QString());
    // Keeps a file of such apparent size from staying in the directory between rows.
    QVERIFY(QFile::remove(path));
}

// A V5 header names its colour profile by offset and size from the header's start. The
// reader reads the file as far as the profile's end, but never more than a picture within its
// bounds can need: 4 bytes a pixel of 7680 x 4320, 4 a row of 32768 and a megabyte. A profile
// ending past that is refused before anything past the headers is read.
void BitmapFileTest::aProfileTooFarToReadIsRefusedUnread_data() {
    QTest::addColumn<quint32>("profileOffset");
    QTest::addColumn<quint32>("profileSize");
    QTest::addColumn<qint64>("paddedTo"); // in holes; 0: not padded
    QTest::addColumn<QString>("kind");    // empty: decodes, the profile ignored
    QTest::addColumn<qint64>("readAtMost");

    constexpr qint64 bound = qint64{4} * 7680 * 4320 + 4 * 32768 + (1 << 20);
    constexpr qint64 gib = qint64{1} << 30;
    const QString refused = QStringLiteral("EInvalidGraphic");
    const qint64 head = 4096;
    QTest::newRow("profile at the end of 1 GiB")
        << quint32(gib - 14 - 4096) << quint32(4096) << gib << refused << head;
    QTest::newRow("profile of 1 GiB ending at 3 GiB")
        << quint32(2 * gib - 14) << quint32(gib) << 3 * gib << refused << head;
    QTest::newRow("profile of 4 GiB less a byte, in a file of 6 GiB")
        << quint32(1 << 20) << quint32(0xffffffffu) << 6 * gib << refused << head;
    QTest::newRow("profile ending a byte past the bound")
        << quint32(bound - 14 - 100) << quint32(101) << gib << refused << head;
    QTest::newRow("profile ending at the bound")
        << quint32(bound - 14 - 100) << quint32(100) << gib << QString() << bound;
    QTest::newRow("profile ending at 68 kB of 1 GiB")
        << quint32(1 << 16) << quint32(4096) << gib << QString() << qint64{(1 << 16) + 4096 + 14};
    // Outside a small file the profile is ignored; only the file is there to read.
    QTest::newRow("profile past the end of the file")
        << quint32(0xf0000000u) << quint32(0x0fffffffu) << qint64{0} << QString() << head;
}

void BitmapFileTest::aProfileTooFarToReadIsRefusedUnread() {
    QFETCH(quint32, profileOffset);
    QFETCH(quint32, profileSize);
    QFETCH(qint64, paddedTo);
    QFETCH(QString, kind);
    QFETCH(qint64, readAtMost);

    const Direct picture = directPixels(3, 2, 24, {0xff0000, 0xff00, 0xff}, false);
    Header h;
    h.size = 124;
    h.width = 3;
    h.height = 2;
    h.bitCount = 24;
    QByteArray file = bmpFile(h, {}, picture.pixels);
    file = with32(file, 14 + 56, 0x4d424544); // 'MBED': the profile is in the file
    file = with32(file, 14 + 112, profileOffset);
    file = with32(file, 14 + 116, profileSize);
    const QString path = dir_.filePath(QStringLiteral("profile.bmp"));
    writeFile(path, file);
    if (paddedTo > 0)
        QVERIFY(::truncate(QFile::encodeName(path).constData(), paddedTo) == 0);

    QImage loaded;
    const qint64 start = bytesReadSoFar();
    QVERIFY2(start >= 0, "no read count in /proc/self/io");
    const qint64 before = bytesReadSoFar();
    const qint64 countsOwnRead = before - start;
    const auto failure = failureOf([&] { loaded = loadBitmapFile(path); });
    const qint64 read = bytesReadSoFar() - before - countsOwnRead;
    QVERIFY(QFile::remove(path));
    // The count's own read grows by the digits its numbers gain meanwhile.
    QVERIFY2(read <= readAtMost + 64, qPrintable(QStringLiteral("read %1 bytes").arg(read)));
    if (kind.isEmpty()) {
        QVERIFY2(!failure, qPrintable(failure ? failure->message : QString()));
        QCOMPARE(differenceFrom(loaded, picture.expected), QString());
    } else {
        QVERIFY2(failure, "loaded without an error");
        QCOMPARE(failure->kind, kind);
        QCOMPARE(failure->message, QStringLiteral("Bitmap image is not valid"));
    }
}

namespace {

// The error a file of the bad set is refused with; none: it decodes.
struct BadFile {
    const char* name;
    const char* refusal;
    const char* reference; // what it decodes to, if a reference shows it
};

// What a reader must make of each damaged file of the suite. A file is refused where the
// damage reaches what the decoder reads; one damaged only in a field no decoder needs decodes
// to the picture it holds.
const BadFile kBadFiles[] = {
    {"badbitcount.bmp", "EInvalidGraphic", nullptr}, // 30000 bits a pixel
    {"badbitssize.bmp", nullptr, "pal1.png"},        // the image size field
    {"baddens1.bmp", nullptr, "pal1.png"},           // the pixel densities
    {"baddens2.bmp", nullptr, "pal1.png"},
    {"badfilesize.bmp", nullptr, "pal1.png"},          // the file size field
    {"badheadersize.bmp", "EInvalidGraphic", nullptr}, // an info header of 66 bytes
    {"badpalettesize.bmp", "EReadError", nullptr},     // more colours than the file holds
    {"badplanes.bmp", "EInvalidGraphic", nullptr},     // 30000 planes
    // Runs and jumps that leave the picture.
    {"badrle.bmp", "EInvalidGraphic", nullptr},
    {"badrle4.bmp", "EInvalidGraphic", nullptr},
    {"badrle4bis.bmp", "EInvalidGraphic", nullptr},
    {"badrle4ter.bmp", "EInvalidGraphic", nullptr},
    {"badrlebis.bmp", "EInvalidGraphic", nullptr},
    {"badrleter.bmp", "EInvalidGraphic", nullptr},
    {"badwidth.bmp", "EInvalidGraphic", nullptr}, // a negative width
    // Indexes past its 101 colours: the test draws what they must show.
    {"pal8badindex.bmp", nullptr, nullptr},
    {"reallybig.bmp", "EInvalidGraphic", nullptr},  // 3000000 x 2000000
    {"rgb16-880.bmp", nullptr, "rgb16-880.png"},    // 8-8-0 bit fields, blue left out
    {"rletopdown.bmp", "EInvalidGraphic", nullptr}, // run-length rows top-down
    {"shortfile.bmp", "EReadError", nullptr},       // ends inside the pixels
};

// Marks a file of the bad set the table above does not judge.
const QString kNotJudged = QStringLiteral("not judged");

// An uncompressed 8-bit picture drawn from the file's own bytes: each pixel the colour its index
// names in the file's colour table, black where the index is past the table. Counts those.
QImage drawnFromTheTable(const QByteArray& file, int& pastTheTable) {
    pastTheTable = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.constData());
    const auto u32 = [&](int offset) { return qFromLittleEndian<uint32_t>(bytes + offset); };
    const int offBits = int(u32(10));
    const int headerSize = int(u32(14));
    const int width = int(u32(18));
    const int height = int(u32(22));
    const int colours = u32(46) != 0 ? int(u32(46)) : 256;
    const int stride = (width + 3) / 4 * 4;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int index = bytes[offBits + (height - 1 - y) * stride + x];
            const uint8_t* entry = bytes + 14 + headerSize + 4 * index;
            if (index >= colours)
                ++pastTheTable;
            image.setPixel(x, y,
                           index < colours ? qRgb(entry[2], entry[1], entry[0]) : qRgb(0, 0, 0));
        }
    return image;
}

} // namespace

// Every file of the BMP Suite: g/ must match its reference; b/ must be refused with the error
// its table names, or decode to the picture it names; q/ may do either, and says which.
void BitmapFileTest::suite_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("references");
    QTest::addColumn<QString>("refusal"); // for b/: the named error, empty when it decodes
    QTest::addColumn<QImage>("drawn");    // for b/: what it decodes to, when no reference shows it

    const QDir suite(QStringLiteral(ORVANE_BMPSUITE_DIR));
    QFile index(suite.filePath(QStringLiteral("index.tsv")));
    if (!index.open(QIODevice::ReadOnly)) {
        // One empty row, for the test itself to tell: a data function cannot fail its test.
        QTest::newRow("no BMP Suite") << QString() << QStringList() << QString() << QImage();
        return;
    }
    QHash<QString, QStringList> indexed;
    for (const QByteArray& line : index.readAll().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (line.trimmed().isEmpty() || fields[0] == "file")
            continue;
        QStringList references;
        if (fields.size() > 1)
            for (const QByteArray& name : fields[1].split(' '))
                if (!name.isEmpty())
                    references << suite.filePath(QStringLiteral("reference/") + name);
        const QString file = QString::fromUtf8(fields[0]);
        indexed.insert(file, references);
        if (!file.startsWith(QLatin1String("b/")))
            QTest::newRow(qPrintable(file))
                << suite.filePath(file) << references << QString() << QImage();
    }
    QVERIFY(!indexed.isEmpty());

    // The bad set: every file there and every file the table judges.
    QStringList bad =
        QDir(suite.filePath(QStringLiteral("b"))).entryList({QStringLiteral("*.bmp")});
    for (const BadFile& judged : kBadFiles)
        if (!bad.contains(QLatin1String(judged.name)))
            bad << QLatin1String(judged.name);
    for (const QString& name : std::as_const(bad)) {
        const QString file = QStringLiteral("b/") + name;
        const auto judged = std::find_if(std::begin(kBadFiles), std::end(kBadFiles),
                                         [&](const BadFile& b) { return name == b.name; });
        QStringList references = indexed.value(file);
        QString refusal = kNotJudged;
        QImage drawn;
        if (judged != std::end(kBadFiles)) {
            refusal = QString::fromLatin1(judged->refusal);
            if (judged->reference)
                references << suite.filePath(QStringLiteral("reference/") +
                                             QLatin1String(judged->reference));
            references.removeDuplicates();
            QFile bytes(suite.filePath(file));
            int pastTheTable = 0;
            if (!judged->refusal && !judged->reference && bytes.open(QIODevice::ReadOnly))
                drawn = drawnFromTheTable(bytes.readAll(), pastTheTable);
            // A drawing without indexes past the table would show nothing of the damage.
            if (!drawn.isNull() && pastTheTable == 0)
                drawn = QImage();
        }
        QTest::newRow(qPrintable(file)) << suite.filePath(file) << references << refusal << drawn;
    }
}

void BitmapFileTest::suite() {
    QFETCH(QString, file);
    QFETCH(QStringList, references);
    QFETCH(QString, refusal);
    QFETCH(QImage, drawn);
    QVERIFY2(!file.isEmpty(), "no index.tsv in " ORVANE_BMPSUITE_DIR);
    const QString group = QFileInfo(file).dir().dirName();
    const bool bad = group == QLatin1String("b");
    QVERIFY2(refusal != kNotJudged, "a file of the bad set that the test does not judge");

    QImage decoded;
    const auto failure = failureOf([&] { decoded = loadBitmapFile(file); });
    if (failure) {
        QVERIFY2(std::find(std::begin(kNamedErrors), std::end(kNamedErrors), failure->kind) !=
                     std::end(kNamedErrors),
                 qPrintable(failure->kind));
        QVERIFY2(group != QLatin1String("g"), qPrintable(failure->message));
        if (bad) {
            QVERIFY2(!refusal.isEmpty(),
                     qPrintable(failure->message + QStringLiteral(", where it decodes")));
            QCOMPARE(failure->kind, refusal);
        }
        qInfo("%s: %s", qPrintable(failure->kind), qPrintable(failure->message));
        return;
    }
    QVERIFY2(!bad || refusal.isEmpty(),
             qPrintable(QStringLiteral("decoded, not refused with %1").arg(refusal)));
    QVERIFY(!decoded.isNull());
    QCOMPARE(decoded.format(), QImage::Format_RGB32);
    if (references.isEmpty()) {
        QVERIFY2(bad, "decoded, with no reference to match");
        QVERIFY2(!drawn.isNull(), "decoded, with neither a reference nor a drawing to match");
        QCOMPARE(differenceFrom(decoded, drawn), QString());
        qInfo("decoded, matches the drawing from its colour table");
        return;
    }
    // Some q/ files hold channels finer than 8 bits, and their reference is the 8-bit picture
    // they were made from: rounding may land one step away.
    const int tolerance = group == QLatin1String("q") ? 1 : 0;
    QStringList differences;
    for (const QString& reference : references) {
        const QImage expected(reference);
        QVERIFY2(!expected.isNull(), qPrintable(reference));
        const QString difference = differenceFrom(decoded, expected, tolerance);
        if (difference.isEmpty()) {
            qInfo("decoded, matches %s", qPrintable(QFileInfo(reference).fileName()));
            return;
        }
        differences << QFileInfo(reference).fileName() + QStringLiteral(": ") + difference;
    }
    QFAIL(qPrintable(differences.join(QStringLiteral("; "))));
}

// Decoding into a QImage needs no window system, so the test runs without a display.
QTEST_GUILESS_MAIN(BitmapFileTest)
#include "tst_bitmapfile.moc"
