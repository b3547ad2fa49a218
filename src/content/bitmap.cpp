#include "content/bitmap.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "content/cp1251.h"
#include "content/dbpath.h"
#include "content/exceptions.h"

namespace {

constexpr const char *InvalidMessage = "Bitmap image is not valid";
constexpr const char *ReadMessage = "Stream read error";

[[noreturn]] void invalid() { throw EInvalidGraphic(InvalidMessage); }
[[noreturn]] void readError() { throw EReadError(ReadMessage); }

constexpr std::uint32_t Opaque = 0xFF000000u;

// Colour of pixels that the file gives no valid colour for: indices past the colour table.
constexpr std::uint32_t UndefinedIndexColour = Opaque;

// The largest picture accepted at all: 2^28 pixels, one gigabyte of output.
constexpr std::uint64_t MaxPixels = std::uint64_t(1) << 28;

// A run-length stream paints at most 255 pixels per two bytes; end-of-line and delta codes skip
// more. A picture may claim at most this many pixels per byte of its stream (or the floor below),
// so a tiny file cannot make the reader allocate and fill a huge picture.
constexpr std::uint64_t MaxRlePixelsPerByte = 1024;
constexpr std::uint64_t MinRlePixelLimit = std::uint64_t(1) << 20;

enum Compression : std::uint32_t {
    BiRgb = 0,
    BiRle8 = 1,
    BiRle4 = 2,
    BiBitfields = 3,
    BiAlphaBitfields = 6,
    // The OS/2 2.x headers number their own methods from 3 on: 3 is Huffman, 4 run-length 24-bit.
    Os2Rle24 = 4,
};

inline std::uint16_t le16(const std::uint8_t *p) { return std::uint16_t(p[0] | p[1] << 8); }

inline std::uint32_t le32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
}

inline std::uint32_t load32(const std::uint8_t *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = le32(p);
    return v;
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool topDown = false;
    unsigned bitCount = 0;
    std::uint32_t compression = BiRgb;
    bool os2 = false;           // the OS/2 2.x forms (16 to 64 bytes, not a Windows size)
    bool rle = false;
    std::size_t tableStart = 0; // where the colour table begins
    std::size_t entrySize = 4;  // 3 in the core form
    std::uint64_t tableEntries = 0;
    std::array<std::uint32_t, 4> masks{}; // red, green, blue, alpha
};

std::uint64_t rowBytes(const Header &h) { return (std::uint64_t(h.width) * h.bitCount + 7) / 8; }
std::uint64_t rowStride(const Header &h) { return (rowBytes(h) + 3) & ~std::uint64_t(3); }

bool isWindowsHeaderSize(std::uint32_t size)
{
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

Header readHeader(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t *b = bytes.data();
    const std::size_t size = bytes.size();
    if (size < 14)
        readError();
    if (b[0] != 'B' || b[1] != 'M')
        invalid();
    if (size < 18)
        readError();

    Header h;
    const std::uint32_t headerSize = le32(b + 14);
    const bool core = headerSize == 12;
    h.os2 = !core && !isWindowsHeaderSize(headerSize) && headerSize >= 16 && headerSize <= 64;
    if (!core && !h.os2 && !isWindowsHeaderSize(headerSize))
        invalid();
    if (size < 14 + std::size_t(headerSize))
        readError();
    const std::uint8_t *info = b + 14;

    std::int64_t width, height;
    unsigned planes;
    if (core) {
        width = le16(info + 4);
        height = le16(info + 6);
        planes = le16(info + 8);
        h.bitCount = le16(info + 10);
        h.entrySize = 3;
    } else {
        width = std::int32_t(le32(info + 4));
        height = std::int32_t(le32(info + 8));
        planes = le16(info + 12);
        h.bitCount = le16(info + 14);
    }
    if (planes != 1)
        invalid();
    // Fields past the end of a short OS/2 header are zero.
    auto field = [&](std::uint32_t offset) {
        return offset + 4 <= headerSize ? le32(info + offset) : 0u;
    };
    if (!core)
        h.compression = field(16);
    const std::uint32_t colorsUsed = core ? 0 : field(32);

    if (width < 0 || height == INT32_MIN)
        invalid();
    h.topDown = height < 0;
    h.width = std::uint32_t(width);
    h.height = std::uint32_t(height < 0 ? -height : height);

    switch (h.bitCount) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: invalid();
    }

    std::size_t maskBytes = 0;
    switch (h.compression) {
    case BiRgb:
        break;
    case BiRle8:
    case BiRle4:
        if (h.bitCount != (h.compression == BiRle8 ? 8u : 4u))
            invalid();
        h.rle = true;
        break;
    default:
        if (h.os2) {
            // Of the OS/2 methods only run-length 24-bit is read, not Huffman.
            if (h.compression != Os2Rle24 || h.bitCount != 24)
                invalid();
            h.rle = true;
        } else if (h.compression == BiBitfields || h.compression == BiAlphaBitfields) {
            if (h.bitCount != 16 && h.bitCount != 32)
                invalid();
            if (headerSize == 40) {
                // The masks follow the 40-byte header, before the colour table.
                maskBytes = h.compression == BiAlphaBitfields ? 16 : 12;
                if (size < 54 + maskBytes)
                    readError();
                for (std::size_t i = 0; i < maskBytes / 4; ++i)
                    h.masks[i] = le32(b + 54 + 4 * i);
            } else {
                for (std::size_t i = 0; i < 3; ++i)
                    h.masks[i] = le32(info + 40 + 4 * i);
                if (headerSize >= 56)
                    h.masks[3] = le32(info + 52);
            }
        } else {
            invalid();
        }
    }
    // Run-length pictures are always stored bottom-up.
    if (h.rle && h.topDown)
        invalid();

    h.tableStart = 14 + headerSize + maskBytes;
    const std::uint32_t offBits = le32(b + 10);
    if (offBits != 0 && offBits < 14 + headerSize)
        invalid();
    if (colorsUsed != 0) {
        h.tableEntries = colorsUsed;
    } else if (h.bitCount <= 8) {
        h.tableEntries = std::uint64_t(1) << h.bitCount;
        // A full table is only implied; writers that store fewer entries say so by the pixel offset.
        if (offBits >= h.tableStart)
            h.tableEntries = std::min<std::uint64_t>(h.tableEntries, (offBits - h.tableStart) / h.entrySize);
    }
    if (h.tableStart + h.tableEntries * h.entrySize > size)
        readError();
    return h;
}

// 24-bit rows: blue, green, red bytes become 0xFFRRGGBB. `available` is how many bytes may be
// read from src (to the end of the file), which may be fewer than a padded row.
void convertRow24Scalar(const std::uint8_t *src, std::size_t available, std::uint32_t *dst,
                        std::uint32_t w, std::uint32_t x)
{
    // Four-byte loads take one byte of the next pixel, so the last pixel of the file is read
    // byte by byte.
    for (; x < w && std::size_t(3) * x + 4 <= available; ++x)
        dst[x] = load32(src + 3 * x) | Opaque;
    for (; x < w; ++x)
        dst[x] = Opaque | std::uint32_t(src[3 * x + 2]) << 16 | std::uint32_t(src[3 * x + 1]) << 8 | src[3 * x];
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// Four pixels per step: one 16-byte load spread by a byte shuffle.
__attribute__((target("ssse3"))) void convertRow24Ssse3(const std::uint8_t *src, std::size_t available,
                                                        std::uint32_t *dst, std::uint32_t w)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(Opaque));
    std::uint32_t x = 0;
    for (; x + 4 <= w && std::size_t(3) * x + 16 <= available; x += 4) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), _mm_or_si128(_mm_shuffle_epi8(in, spread), alpha));
    }
    convertRow24Scalar(src, available, dst, w, x);
}

// Eight pixels per step: two 12-byte groups, one in each half of the register.
__attribute__((target("avx2"))) void convertRow24Avx2(const std::uint8_t *src, std::size_t available,
                                                      std::uint32_t *dst, std::uint32_t w)
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(int(Opaque));
    std::uint32_t x = 0;
    for (; x + 8 <= w && std::size_t(3) * x + 28 <= available; x += 8) {
        const std::uint8_t *p = src + 3 * x;
        const __m256i in = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 12)), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + x),
                            _mm256_or_si256(_mm256_shuffle_epi8(in, spread), alpha));
    }
    convertRow24Scalar(src, available, dst, w, x);
}

void convertRow24(const std::uint8_t *src, std::size_t available, std::uint32_t *dst, std::uint32_t w)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (avx2)
        convertRow24Avx2(src, available, dst, w);
    else if (ssse3)
        convertRow24Ssse3(src, available, dst, w);
    else
        convertRow24Scalar(src, available, dst, w, 0);
}
#else
void convertRow24(const std::uint8_t *src, std::size_t available, std::uint32_t *dst, std::uint32_t w)
{
    convertRow24Scalar(src, available, dst, w, 0);
}
#endif

// One colour channel of a bit-field mask, scaled to 8 bits.
struct Channel {
    unsigned shift = 0;
    std::uint32_t max = 0; // mask >> shift
    std::array<std::uint8_t, 256> lut{};

    explicit Channel(std::uint32_t mask)
    {
        if (mask == 0)
            return;
        shift = unsigned(std::countr_zero(mask));
        max = mask >> shift;
        if (max <= 255)
            for (std::uint32_t v = 0; v <= max; ++v)
                lut[v] = scale(v);
    }
    // The nearest of the 256 levels, for channels narrower and wider than 8 bits alike.
    std::uint8_t scale(std::uint32_t v) const
    {
        return std::uint8_t((std::uint64_t(v) * 255 + max / 2) / max);
    }
    std::uint32_t operator()(std::uint32_t pixel) const
    {
        if (max == 0)
            return 0;
        const std::uint32_t v = (pixel >> shift) & max;
        return max <= 255 ? lut[v] : scale(v);
    }
};

class Decoder {
public:
    Decoder(std::span<const std::uint8_t> bytes, const Header &h, Bitmap &out)
        : m_bytes(bytes), m_h(h), m_out(out)
    {
        m_palette.fill(UndefinedIndexColour);
        const std::uint8_t *t = bytes.data() + h.tableStart;
        const std::size_t n = std::size_t(std::min<std::uint64_t>(h.tableEntries, 256));
        for (std::size_t i = 0; i < n; ++i, t += h.entrySize)
            m_palette[i] = Opaque | std::uint32_t(t[2]) << 16 | std::uint32_t(t[1]) << 8 | t[0];
    }

    void decodeRows(std::size_t pixelStart);
    void decodeRle(std::size_t pixelStart);

private:
    std::uint32_t *row(std::uint32_t fileRow)
    {
        const std::uint32_t y = m_h.topDown ? fileRow : m_h.height - 1 - fileRow;
        return m_out.pixels.data() + std::size_t(y) * m_h.width;
    }
    void paletteRow(const std::uint8_t *src, std::uint32_t *dst) const;

    std::span<const std::uint8_t> m_bytes;
    const Header &m_h;
    Bitmap &m_out;
    std::array<std::uint32_t, 256> m_palette;
};

void Decoder::paletteRow(const std::uint8_t *src, std::uint32_t *dst) const
{
    const std::uint32_t w = m_h.width;
    switch (m_h.bitCount) {
    case 8: {
        // Stores to the picture cannot change the table or the file: said, so that the loop
        // need not reload them after every pixel.
        const std::uint32_t *__restrict palette = m_palette.data();
        const std::uint8_t *__restrict in = src;
        std::uint32_t *__restrict out = dst;
        for (std::uint32_t x = 0; x < w; ++x)
            out[x] = palette[in[x]];
        break;
    }
    case 4:
        for (std::uint32_t x = 0; x + 1 < w; x += 2, ++src) {
            dst[x] = m_palette[*src >> 4];
            dst[x + 1] = m_palette[*src & 0x0F];
        }
        if (w & 1)
            dst[w - 1] = m_palette[*src >> 4];
        break;
    default: {
        // 1 and 2 bits: the leftmost pixel is in the high bits of each byte.
        const unsigned bits = m_h.bitCount;
        const unsigned perByte = 8 / bits;
        const unsigned mask = (1u << bits) - 1;
        for (std::uint32_t x = 0; x < w; ++src) {
            const unsigned byte = *src;
            for (unsigned i = 0; i < perByte && x < w; ++i, ++x)
                dst[x] = m_palette[(byte >> (8 - bits * (i + 1))) & mask];
        }
    }
    }
}

void Decoder::decodeRows(std::size_t pixelStart)
{
    const Header &h = m_h;
    const std::size_t stride = std::size_t(rowStride(h));
    const std::uint8_t *base = m_bytes.data() + pixelStart;
    const std::uint8_t *end = m_bytes.data() + m_bytes.size();
    const std::uint32_t w = h.width;

    if (h.bitCount <= 8) {
        for (std::uint32_t r = 0; r < h.height; ++r)
            paletteRow(base + r * stride, row(r));
        return;
    }
    if (h.bitCount == 24) {
        for (std::uint32_t r = 0; r < h.height; ++r) {
            const std::uint8_t *src = base + r * stride;
            convertRow24(src, std::size_t(end - src), row(r), w);
        }
        return;
    }

    // 16 and 32 bits: without masks of their own they are 5-5-5 and 8-8-8, the top bits unused.
    std::array<std::uint32_t, 4> masks = h.masks;
    if (h.compression != BiBitfields && h.compression != BiAlphaBitfields)
        masks = h.bitCount == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                                 : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
    m_out.hasAlpha = masks[3] != 0;
    if (h.bitCount == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF
        && (masks[3] == 0 || masks[3] == 0xFF000000)) {
        const std::uint32_t fill = masks[3] == 0 ? Opaque : 0;
        for (std::uint32_t r = 0; r < h.height; ++r) {
            const std::uint8_t *src = base + r * stride;
            std::uint32_t *dst = row(r);
            for (std::uint32_t x = 0; x < w; ++x)
                dst[x] = load32(src + 4 * x) | fill;
        }
        return;
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    for (std::uint32_t r = 0; r < h.height; ++r) {
        const std::uint8_t *src = base + r * stride;
        std::uint32_t *dst = row(r);
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = h.bitCount == 16 ? le16(src + 2 * x) : load32(src + 4 * x);
            const std::uint32_t a = m_out.hasAlpha ? alpha(p) << 24 : Opaque;
            dst[x] = a | red(p) << 16 | green(p) << 8 | blue(p);
        }
    }
}

void Decoder::decodeRle(std::size_t pixelStart)
{
    const Header &h = m_h;
    const std::uint32_t w = h.width;
    const bool rle24 = h.compression == Os2Rle24;
    const bool rle4 = h.compression == BiRle4;
    // Pixels that the stream skips or never reaches keep the first colour of the table, as a
    // zero-filled picture would show them.
    std::fill(m_out.pixels.begin(), m_out.pixels.end(), rle24 ? Opaque : m_palette[0]);

    const std::uint8_t *p = m_bytes.data() + pixelStart;
    const std::uint8_t *const end = m_bytes.data() + m_bytes.size();
    std::uint32_t x = 0, y = 0;
    auto rgb = [](const std::uint8_t *q) {
        return Opaque | std::uint32_t(q[2]) << 16 | std::uint32_t(q[1]) << 8 | q[0];
    };

    while (y < h.height && end - p >= 2) {
        const unsigned count = p[0];
        const unsigned code = p[1];
        p += 2;
        std::uint32_t *dst = row(y);
        if (count > 0) {
            const std::uint32_t n = std::min<std::uint32_t>(count, w - x);
            if (rle24) {
                // A 24-bit run is the count and one three-byte colour.
                if (end - (p - 1) < 3)
                    break;
                std::fill_n(dst + x, n, rgb(p - 1));
                p += 2;
            } else if (rle4) {
                const std::uint32_t c[2] = {m_palette[code >> 4], m_palette[code & 0x0F]};
                for (std::uint32_t i = 0; i < n; ++i)
                    dst[x + i] = c[i & 1];
            } else {
                std::fill_n(dst + x, n, m_palette[code]);
            }
            x += n;
        } else if (code == 0) {
            x = 0;
            ++y;
        } else if (code == 1) {
            break;
        } else if (code == 2) {
            if (end - p < 2)
                break;
            x = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(x) + p[0], w));
            y += p[1];
            p += 2;
        } else {
            // Absolute run of `code` pixels, padded to an even number of bytes.
            const std::size_t bytes = rle24 ? std::size_t(code) * 3 : rle4 ? (code + 1) / 2 : code;
            const std::size_t padded = (bytes + 1) & ~std::size_t(1);
            const std::size_t avail = std::min<std::size_t>(bytes, std::size_t(end - p));
            const std::size_t pixels = rle24 ? avail / 3 : rle4 ? std::min<std::size_t>(code, avail * 2) : avail;
            const std::uint32_t n = std::uint32_t(std::min<std::size_t>(pixels, w - x));
            for (std::uint32_t i = 0; i < n; ++i) {
                if (rle24)
                    dst[x + i] = rgb(p + 3 * i);
                else if (rle4)
                    dst[x + i] = m_palette[(i & 1) ? p[i / 2] & 0x0F : p[i / 2] >> 4];
                else
                    dst[x + i] = m_palette[p[i]];
            }
            x += n;
            if (std::size_t(end - p) < padded)
                break;
            p += padded;
        }
    }
}

} // namespace

void *allocatePixelMemory(std::size_t bytes)
{
    constexpr std::size_t HugePage = std::size_t(2) << 20;
    void *p = nullptr;
    if (bytes >= 2 * HugePage) {
        const std::size_t rounded = (bytes + HugePage - 1) & ~(HugePage - 1);
        p = std::aligned_alloc(HugePage, rounded);
#ifdef MADV_HUGEPAGE
        if (p)
            ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
    } else {
        p = std::malloc(bytes ? bytes : 1);
    }
    if (!p)
        throw std::bad_alloc();
    return p;
}

void freePixelMemory(void *p) noexcept { std::free(p); }

Bitmap decodeBitmap(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return {};
    const Header h = readHeader(bytes);
    const std::uint32_t offBits = le32(bytes.data() + 10);
    const std::size_t pixelStart = offBits != 0 ? offBits : h.tableStart + h.tableEntries * h.entrySize;

    Bitmap out;
    if (h.width == 0 || h.height == 0)
        return out;
    if (pixelStart >= bytes.size())
        readError();
    const std::uint64_t pixels = std::uint64_t(h.width) * h.height;
    if (pixels > MaxPixels)
        invalid();
    if (h.rle && pixels > std::max(MinRlePixelLimit, (bytes.size() - pixelStart) * MaxRlePixelsPerByte))
        invalid();
    // Every row is padded to four bytes; the last row's padding may be missing.
    if (!h.rle && rowStride(h) * (h.height - 1) + rowBytes(h) > bytes.size() - pixelStart)
        readError();

    out.pixels.resize(std::size_t(pixels));
    out.width = int(h.width);
    out.height = int(h.height);
    Decoder decoder(bytes, h, out);
    if (h.rle)
        decoder.decodeRle(pixelStart);
    else
        decoder.decodeRows(pixelStart);
    return out;
}

Bitmap loadBitmapFile(const DatabasePath &path)
{
    const OpenedFile file = openDatabaseFile(path);
    if (file.fd < 0 || file.error != WinError::Success) {
        if (file.fd >= 0)
            ::close(file.fd);
        throw EFOpenError("Cannot open file " + cp1251ToUtf8(path.formed()));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{file.fd};

    // The file is read to its end whatever its size said, so that a file that changes while it
    // is read is still read whole; one byte more than its size finds the end in one call.
    struct stat st {};
    const std::size_t expected = ::fstat(file.fd, &st) == 0 && st.st_size > 0 ? std::size_t(st.st_size) : 0;
    std::vector<std::uint8_t> bytes(expected + 1 > 65536 ? expected + 1 : 65536);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(file.fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            readError();
        }
        if (n == 0)
            break;
        used += std::size_t(n);
    }
    bytes.resize(used);
    return decodeBitmap(bytes);
}
