#include "BitmapFile.h"

#include "Errors.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Hard bounds, checked before anything is allocated. The picture is shown stretched over the
// panel, which is never larger than a screen: an 8K screen (7680 x 4320 device pixels) is the
// largest there is, and a picture with more pixels only costs memory and time on the UI thread
// at every reload for detail no panel can show. So its pixel count is the bound: 126.6 MiB of
// RGB32 at most. A side may be longer, up to 32768, for a narrow strip.
constexpr int64_t kMaxSide = 32768;
constexpr int64_t kMaxPixels = int64_t{7680} * 4320;
// Run-length data needs at most four bytes a pixel (a delta or an RLE24 run of one) and an
// end-of-line code a row; no stream of a picture needs more.
constexpr int64_t rleBytesAtMost(int64_t width, int64_t height) {
    return 4 * width * height + 2 * height + 2;
}
// No BMP within those bounds needs more: four bytes a pixel and four a row, and a megabyte for
// headers, palette and a colour profile. A file is read no further than its picture needs, and
// a picture that needs more than this is refused before it is read.
constexpr int64_t kMaxReadBytes = 4 * kMaxPixels + 4 * kMaxSide + (int64_t{1} << 20);

constexpr int64_t kFileHeaderSize = 14;
constexpr uint32_t kOpaqueBlack = 0xff000000u;

[[noreturn]] void invalid() {
    throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
}
[[noreturn]] void truncated() {
    throw EReadError(QStringLiteral("Stream read error"));
}

[[noreturn]] void systemError(int code) {
    char buffer[256];
    const char* text = strerror_r(code, buffer, sizeof buffer);
    throw EOSError(code, QStringLiteral("System Error.  Code: %1.\n%2")
                             .arg(QString::number(code), QString::fromLocal8Bit(text)));
}

// Little-endian fields at offsets the caller has checked.
class Bytes {
public:
    explicit Bytes(QByteArrayView view)
        : data_(reinterpret_cast<const uint8_t*>(view.data()))
        , size_(view.size()) {}
    int64_t size() const { return size_; }
    bool holds(int64_t offset, int64_t count) const {
        return offset >= 0 && count >= 0 && offset <= size_ && count <= size_ - offset;
    }
    const uint8_t* at(int64_t offset) const { return data_ + offset; }
    const uint8_t* end() const { return data_ + size_; }
    uint32_t u16(int64_t offset) const { return qFromLittleEndian<uint16_t>(data_ + offset); }
    uint32_t u32(int64_t offset) const { return qFromLittleEndian<uint32_t>(data_ + offset); }
    int64_t i32(int64_t offset) const { return qFromLittleEndian<int32_t>(data_ + offset); }

private:
    const uint8_t* data_;
    int64_t size_;
};

enum class Coding { Rgb, Rle4, Rle8, Rle24, BitFields };

struct Layout {
    int64_t width = 0;
    int64_t height = 0;
    bool topDown = false;
    int bitCount = 0;
    Coding coding = Coding::Rgb;
    std::array<uint32_t, 3> masks{}; // red, green, blue
    int64_t dataOffset = 0;
    int64_t stride = 0;
    std::array<uint32_t, 256> palette{}; // opaque black past the colours the file holds
};

bool isRle(Coding coding) {
    return coding == Coding::Rle4 || coding == Coding::Rle8 || coding == Coding::Rle24;
}

// Each mask one run of bits inside the pixel, none overlapping, not all empty.
bool masksValid(const std::array<uint32_t, 3>& masks, int bitCount) {
    const uint64_t limit = bitCount == 16 ? 0xffffu : 0xffffffffu;
    uint32_t seen = 0;
    for (const uint32_t mask : masks) {
        const uint32_t lowest = mask & (~mask + 1);
        if (mask > limit || (mask & seen) != 0 || ((mask + lowest) & mask) != 0)
            return false;
        seen |= mask;
    }
    return seen != 0;
}

Coding codingOf(uint32_t compression, bool os2) {
    switch (compression) {
    case 0:
        return Coding::Rgb;
    case 1:
        return Coding::Rle8;
    case 2:
        return Coding::Rle4;
    case 3: // OS/2 calls this Huffman 1D, which nobody writes
        if (os2)
            invalid();
        return Coding::BitFields;
    case 4: // RLE24 for OS/2, an embedded JPEG for Windows
        if (!os2)
            invalid();
        return Coding::Rle24;
    case 6: // ALPHABITFIELDS: the alpha mask is read past and ignored
        if (os2)
            invalid();
        return Coding::BitFields;
    default:
        invalid();
    }
}

bool bitCountFits(Coding coding, int bitCount) {
    switch (coding) {
    case Coding::Rgb:
        return bitCount == 1 || bitCount == 2 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
               bitCount == 24 || bitCount == 32;
    case Coding::Rle4:
        return bitCount == 4;
    case Coding::Rle8:
        return bitCount == 8;
    case Coding::Rle24:
        return bitCount == 24;
    case Coding::BitFields:
        return bitCount == 16 || bitCount == 32;
    }
    return false;
}

// What the file's two headers say, checked: all of it lies within the file's first kHeadBytes.
struct Headers {
    Layout layout;
    int64_t headerSize = 0;
    bool core = false;
    bool os2 = false;
    uint32_t compression = 0;
    int64_t coloursUsed = 0;
    int64_t offBits = 0;
};

Headers readHeaders(const Bytes& in) {
    if (in.size() < kFileHeaderSize)
        truncated();
    if (in.at(0)[0] != 'B' || in.at(0)[1] != 'M')
        invalid();
    const int64_t offBits = in.u32(10);
    if (!in.holds(kFileHeaderSize, 4))
        truncated();
    const int64_t headerSize = in.u32(kFileHeaderSize);
    const bool core = headerSize == 12;
    const bool windows = headerSize == 40 || headerSize == 52 || headerSize == 56 ||
                         headerSize == 108 || headerSize == 124;
    // OS/2 2.x headers may stop after any field past the first 16 bytes.
    const bool os2 = !windows && headerSize >= 16 && headerSize <= 64 && headerSize % 4 == 0;
    if (!core && !windows && !os2)
        invalid();
    if (!in.holds(kFileHeaderSize, headerSize))
        truncated();

    Headers headers;
    Layout& layout = headers.layout;
    int64_t height = 0;
    uint32_t planes = 0;
    uint32_t compression = 0;
    int64_t coloursUsed = 0;
    if (core) {
        layout.width = in.u16(18);
        height = in.u16(20);
        planes = in.u16(22);
        layout.bitCount = static_cast<int>(in.u16(24));
    } else {
        layout.width = in.i32(18);
        height = in.i32(22);
        planes = in.u16(26);
        layout.bitCount = static_cast<int>(in.u16(28));
        if (headerSize >= 20)
            compression = in.u32(30);
        if (headerSize >= 36)
            coloursUsed = in.u32(46);
    }
    if (planes != 1)
        invalid();
    layout.coding = codingOf(compression, os2);
    if (!bitCountFits(layout.coding, layout.bitCount))
        invalid();

    layout.topDown = height < 0;
    layout.height = layout.topDown ? -height : height;
    if (layout.width <= 0 || layout.height == 0 || (layout.topDown && isRle(layout.coding)))
        invalid();
    if (layout.width > kMaxSide || layout.height > kMaxSide ||
        layout.width * layout.height > kMaxPixels)
        invalid();
    headers.headerSize = headerSize;
    headers.core = core;
    headers.os2 = os2;
    headers.compression = compression;
    headers.coloursUsed = coloursUsed;
    headers.offBits = offBits;
    return headers;
}

Layout readLayout(const Bytes& in) {
    Headers headers = readHeaders(in);
    Layout& layout = headers.layout;
    const int64_t headerSize = headers.headerSize;
    const bool core = headers.core;
    const uint32_t compression = headers.compression;
    const int64_t coloursUsed = headers.coloursUsed;
    const int64_t offBits = headers.offBits;

    int64_t paletteStart = kFileHeaderSize + headerSize;
    if (layout.coding == Coding::BitFields) {
        int64_t maskStart = kFileHeaderSize + 40;
        if (headerSize == 40) { // the masks follow the header
            const int64_t maskBytes = compression == 6 ? 16 : 12;
            if (!in.holds(maskStart, maskBytes))
                truncated();
            paletteStart += maskBytes;
        }
        for (int64_t i = 0; i < 3; ++i)
            layout.masks[i] = in.u32(maskStart + 4 * i);
        if (!masksValid(layout.masks, layout.bitCount))
            invalid();
    } else if (layout.bitCount == 16) {
        layout.masks = {0x7c00u, 0x03e0u, 0x001fu};
    } else if (layout.bitCount == 32) {
        layout.masks = {0xff0000u, 0x00ff00u, 0x0000ffu};
    }

    const int64_t headersEnd = paletteStart;
    layout.palette.fill(kOpaqueBlack);
    if (layout.bitCount <= 8) {
        const int64_t entrySize = core ? 3 : 4;
        const int64_t full = int64_t{1} << layout.bitCount;
        int64_t count = coloursUsed != 0 ? coloursUsed : full;
        // Without a count, the pixel offset tells where a short palette ends.
        if (coloursUsed == 0 && offBits > paletteStart)
            count = std::min(count, (offBits - paletteStart) / entrySize);
        if (!in.holds(paletteStart, count * entrySize))
            truncated();
        const int64_t kept = std::min(count, full);
        for (int64_t i = 0; i < kept; ++i) {
            const uint8_t* entry = in.at(paletteStart + i * entrySize);
            layout.palette[i] =
                kOpaqueBlack | uint32_t{entry[2]} << 16 | uint32_t{entry[1]} << 8 | entry[0];
        }
    }

    if (offBits < headersEnd)
        invalid();
    if (offBits > in.size())
        truncated();
    layout.dataOffset = offBits;
    // V5 headers may embed an ICC profile. Pixels in a colour space other than sRGB cannot be
    // shown as they are meant (Qt's conversion does not reproduce such profiles faithfully),
    // so they are refused; a profile outside the file or one Qt cannot read is ignored.
    constexpr uint32_t kEmbedded = 0x4d424544; // 'MBED'
    if (headerSize == 124 && in.u32(kFileHeaderSize + 56) == kEmbedded) {
        const int64_t start = kFileHeaderSize + in.u32(kFileHeaderSize + 112);
        const int64_t size = in.u32(kFileHeaderSize + 116);
        if (size > 0 && in.holds(start, size)) {
            const QColorSpace space = QColorSpace::fromIccProfile(
                QByteArray::fromRawData(reinterpret_cast<const char*>(in.at(start)), size));
            if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
                invalid();
        }
    }
    layout.stride = (layout.width * layout.bitCount + 31) / 32 * 4;
    if (!isRle(layout.coding) && !in.holds(offBits, layout.stride * layout.height))
        truncated();
    return layout;
}

// One 8-bit lookup per channel: a channel of n bits scales to 0..255 with rounding. Channels
// wider than 16 bits lose their lowest bits first, which no 8-bit picture can show anyway.
struct Channel {
    explicit Channel(uint32_t mask)
        : mask(mask) {
        int bits = 0;
        if (mask != 0) {
            shift = std::countr_zero(mask);
            bits = std::popcount(mask);
            if (bits > 16) {
                shift += bits - 16;
                bits = 16;
            }
        }
        const uint32_t max = (uint32_t{1} << bits) - 1;
        table.resize(size_t{max} + 1);
        for (uint32_t v = 0; v <= max; ++v)
            table[v] = max == 0 ? 0 : static_cast<uint8_t>((uint64_t{v} * 255 + max / 2) / max);
    }
    uint32_t operator()(uint32_t pixel) const { return table[(pixel & mask) >> shift]; }

    uint32_t mask;
    int shift = 0;
    std::vector<uint8_t> table;
};

template <int Bits>
void indexedRow(const uint8_t* src, uint32_t* dst, int64_t width, const uint32_t* palette) {
    constexpr int perByte = 8 / Bits;
    constexpr unsigned mask = (1u << Bits) - 1;
    int64_t x = 0;
    for (; x + perByte <= width; x += perByte) {
        const unsigned byte = *src++;
        for (int k = 0; k < perByte; ++k)
            dst[x + k] = palette[(byte >> (8 - Bits * (k + 1))) & mask];
    }
    if (x < width) {
        const unsigned byte = *src;
        for (int k = 0; x < width; ++k, ++x)
            dst[x] = palette[(byte >> (8 - Bits * (k + 1))) & mask];
    }
}

void row8(const uint8_t* src, uint32_t* dst, int64_t width, const uint32_t* palette) {
    for (int64_t x = 0; x < width; ++x)
        dst[x] = palette[src[x]];
}

// Four pixels from three little-endian words at a time: no byte-by-byte gathering.
void row24Words(const uint8_t* src, uint32_t* dst, int64_t width) {
    int64_t x = 0;
    for (; x + 4 <= width; x += 4, src += 12) {
        const uint32_t w0 = qFromLittleEndian<uint32_t>(src);
        const uint32_t w1 = qFromLittleEndian<uint32_t>(src + 4);
        const uint32_t w2 = qFromLittleEndian<uint32_t>(src + 8);
        dst[x] = kOpaqueBlack | w0;
        dst[x + 1] = kOpaqueBlack | w0 >> 24 | w1 << 8;
        dst[x + 2] = kOpaqueBlack | w1 >> 16 | w2 << 16;
        dst[x + 3] = kOpaqueBlack | w2 >> 8;
    }
    for (; x < width; ++x, src += 3)
        dst[x] = kOpaqueBlack | uint32_t{src[2]} << 16 | uint32_t{src[1]} << 8 | src[0];
}

#if defined(__x86_64__)
// Four pixels a shuffle: 24-bit rows are most of what a reload decodes.
__attribute__((target("ssse3"))) void row24Shuffle(const uint8_t* src, uint32_t* dst,
                                                   int64_t width) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(kOpaqueBlack));
    int64_t x = 0;
    // Each load reads 16 bytes for 12: the last group of a row is left to the plain code.
    for (; x + 6 <= width; x += 4, src += 12) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                         _mm_or_si128(_mm_shuffle_epi8(bytes, spread), opaque));
    }
    row24Words(src, dst + x, width - x);
}
#endif

void row24(const uint8_t* src, uint32_t* dst, int64_t width) {
#if defined(__x86_64__)
    static const bool shuffle = __builtin_cpu_supports("ssse3");
    if (shuffle)
        return row24Shuffle(src, dst, width);
#endif
    row24Words(src, dst, width);
}

void row32(const uint8_t* src, uint32_t* dst, int64_t width) {
    for (int64_t x = 0; x < width; ++x)
        dst[x] = kOpaqueBlack | qFromLittleEndian<uint32_t>(src + 4 * x);
}

template <class Pixel>
void fieldsRow(const uint8_t* src, uint32_t* dst, int64_t width, const Channel& red,
               const Channel& green, const Channel& blue) {
    for (int64_t x = 0; x < width; ++x) {
        const uint32_t pixel = qFromLittleEndian<Pixel>(src + sizeof(Pixel) * x);
        dst[x] = kOpaqueBlack | red(pixel) << 16 | green(pixel) << 8 | blue(pixel);
    }
}

QImage allocate(const Layout& layout) {
    QImage image(static_cast<int>(layout.width), static_cast<int>(layout.height),
                 QImage::Format_RGB32);
    if (image.isNull())
        throw std::bad_alloc();
    return image;
}

// Rows run bottom-up unless the height was negative.
uint32_t* imageRow(QImage& image, const Layout& layout, int64_t row) {
    const int64_t y = layout.topDown ? row : layout.height - 1 - row;
    return reinterpret_cast<uint32_t*>(image.bits() + y * image.bytesPerLine());
}

QImage decodeRows(const Bytes& in, const Layout& layout) {
    QImage image = allocate(layout);
    const uint32_t* palette = layout.palette.data();
    const Channel red(layout.masks[0]);
    const Channel green(layout.masks[1]);
    const Channel blue(layout.masks[2]);
    const bool plain32 = layout.masks == std::array<uint32_t, 3>{0xff0000u, 0xff00u, 0xffu};
    for (int64_t row = 0; row < layout.height; ++row) {
        const uint8_t* src = in.at(layout.dataOffset + row * layout.stride);
        uint32_t* dst = imageRow(image, layout, row);
        switch (layout.bitCount) {
        case 1:
            indexedRow<1>(src, dst, layout.width, palette);
            break;
        case 2:
            indexedRow<2>(src, dst, layout.width, palette);
            break;
        case 4:
            indexedRow<4>(src, dst, layout.width, palette);
            break;
        case 8:
            row8(src, dst, layout.width, palette);
            break;
        case 16:
            fieldsRow<uint16_t>(src, dst, layout.width, red, green, blue);
            break;
        case 24:
            row24(src, dst, layout.width);
            break;
        default:
            if (plain32)
                row32(src, dst, layout.width);
            else
                fieldsRow<uint32_t>(src, dst, layout.width, red, green, blue);
            break;
        }
    }
    return image;
}

// Run-length data, bottom-up. Pixels it leaves out stay black; a run or a jump that leaves
// the picture is damage, not something to guess around.
QImage decodeRle(const Bytes& in, const Layout& layout) {
    QImage image = allocate(layout);
    image.fill(kOpaqueBlack);
    const uint8_t* p = in.at(layout.dataOffset);
    const uint8_t* const end = in.end();
    const uint32_t* palette = layout.palette.data();
    int64_t x = 0;
    int64_t y = 0;
    uint32_t* dst = nullptr;
    // Checks that count pixels fit in the current row and returns where they go.
    auto span = [&](int64_t count) {
        if (y >= layout.height || x + count > layout.width)
            invalid();
        dst = imageRow(image, layout, y) + x;
        x += count;
    };
    while (end - p >= 2) {
        const unsigned count = p[0];
        const unsigned value = p[1];
        p += 2;
        if (count > 0) {
            span(count);
            if (layout.coding == Coding::Rle8) {
                std::fill_n(dst, count, palette[value]);
            } else if (layout.coding == Coding::Rle4) {
                const uint32_t pair[2] = {palette[value >> 4], palette[value & 15]};
                for (unsigned i = 0; i < count; ++i)
                    dst[i] = pair[i & 1];
            } else {
                if (end - p < 2)
                    truncated();
                const uint32_t colour =
                    kOpaqueBlack | uint32_t{p[1]} << 16 | uint32_t{p[0]} << 8 | value;
                p += 2;
                std::fill_n(dst, count, colour);
            }
        } else if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // jump right and up
            if (end - p < 2)
                truncated();
            x += p[0];
            y += p[1];
            p += 2;
            if (x > layout.width || y > layout.height)
                invalid();
        } else { // literal pixels, padded to a 16-bit boundary
            const int64_t bytes = layout.coding == Coding::Rle8   ? value
                                  : layout.coding == Coding::Rle4 ? (value + 1) / 2
                                                                  : 3 * int64_t{value};
            if (end - p < bytes)
                truncated();
            span(value);
            if (layout.coding == Coding::Rle8) {
                for (unsigned i = 0; i < value; ++i)
                    dst[i] = palette[p[i]];
            } else if (layout.coding == Coding::Rle4) {
                for (unsigned i = 0; i < value; ++i)
                    dst[i] = palette[(i & 1) ? p[i / 2] & 15 : p[i / 2] >> 4];
            } else {
                row24(p, dst, value);
            }
            p += std::min<int64_t>(bytes + (bytes & 1), end - p);
        }
    }
    return image;
}

[[noreturn]] void cannotOpen(const QString& absolute, const QString& reason) {
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(absolute, reason));
}

// Fills bytes from the file from offset on, in as few reads as the system allows; stops early
// at the file's end and returns how far it got.
qsizetype readInto(int fd, QByteArray& bytes, qsizetype offset) {
    qsizetype filled = offset;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            systemError(errno);
        }
        if (got == 0)
            break;
        filled += got;
    }
    return filled;
}

// The file header, the largest info header and the bit field masks that may follow it.
constexpr int64_t kHeadBytes = kFileHeaderSize + 124 + 16;

// How many bytes from the start the picture the head describes can use: never less than any
// range the decoder looks at, so that reading this much tells the same as reading the whole
// file. Heads the decoder refuses need no more than themselves.
int64_t extentOf(const Bytes& head) {
    if (head.size() < kHeadBytes)
        return head.size();
    const int64_t headerSize = head.u32(kFileHeaderSize);
    if (headerSize > 124)
        return head.size();
    const bool core = headerSize == 12;
    const int64_t width = core ? head.u16(18) : head.i32(18);
    int64_t height = core ? head.u16(20) : head.i32(22);
    height = height < 0 ? -height : height;
    if (width <= 0 || width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
        return head.size();
    const int bitCount = static_cast<int>(core ? head.u16(24) : head.u16(28));
    const uint32_t compression = core || headerSize < 20 ? 0 : head.u32(30);
    const int64_t offBits = head.u32(10);
    int64_t extent = head.size();
    if (bitCount <= 8) {
        const int64_t used = core || headerSize < 36 ? 0 : head.u32(46);
        extent = std::max(extent, kHeadBytes + (core ? 3 : 4) * std::max<int64_t>(used, 256));
    }
    const bool runLength = compression == 1 || compression == 2 || compression == 4;
    const int64_t stride = (width * bitCount + 31) / 32 * 4;
    extent =
        std::max(extent, offBits + (runLength ? rleBytesAtMost(width, height) : stride * height));
    if (headerSize == 124)
        extent = std::max(extent, kFileHeaderSize + int64_t{head.u32(kFileHeaderSize + 112)} +
                                      head.u32(kFileHeaderSize + 116));
    return extent;
}

} // namespace

QImage decodeBitmap(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return {};
    const Bytes in(bytes);
    const Layout layout = readLayout(in);
    return isRle(layout.coding) ? decodeRle(in, layout) : decodeRows(in, layout);
}

OpenBitmapFile OpenBitmapFile::open(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Not blocking: a pipe without a writer would otherwise hold the open for ever.
    const int fd =
        ::open(QFile::encodeName(absolute).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        char buffer[256];
        cannotOpen(absolute, QString::fromLocal8Bit(strerror_r(errno, buffer, sizeof buffer)));
    }
    OpenBitmapFile file;
    file.fd_ = std::make_shared<const FileDescriptor>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        systemError(errno);
    // Reading a directory fails with the system's code, as its read would.
    if (S_ISDIR(info.st_mode))
        systemError(EISDIR);
    // Pipes, devices and sockets have no size to bound the read by, and may never end.
    if (!S_ISREG(info.st_mode))
        cannotOpen(absolute, QStringLiteral("Not a regular file"));
    file.head_ = QByteArray(static_cast<qsizetype>(std::min<int64_t>(info.st_size, kHeadBytes)),
                            Qt::Uninitialized);
    file.head_.truncate(readInto(fd, file.head_, 0));
    if (!file.head_.isEmpty())
        readHeaders(Bytes(file.head_));
    file.wanted_ = std::min<int64_t>(info.st_size, extentOf(Bytes(file.head_)));
    if (file.wanted_ > kMaxReadBytes)
        invalid();
    return file;
}

OpenBitmapFile::FileDescriptor::~FileDescriptor() {
    ::close(fd);
}

QByteArray OpenBitmapFile::read() const {
    QByteArray bytes = head_;
    if (wanted_ > head_.size()) {
        bytes.resize(static_cast<qsizetype>(wanted_));
        bytes.truncate(readInto(fd_->fd, bytes, head_.size()));
    }
    if (!bytes.isEmpty())
        readLayout(Bytes(bytes));
    return bytes;
}

QByteArray readBitmapFile(const QString& path) {
    return OpenBitmapFile::open(path).read();
}

QImage loadBitmapFile(const QString& path) {
    return decodeBitmap(readBitmapFile(path));
}
