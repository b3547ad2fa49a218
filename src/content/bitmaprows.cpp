#include "content/bitmapdecode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "content/littleendian.h"

namespace {

// 24-bit rows: blue, green, red bytes become 0xFFRRGGBB. `available` is how many bytes may be
// read from src (to the end of the file), which may be fewer than a padded row.
void convertRow24Scalar(const std::uint8_t *src, std::size_t available, std::uint32_t *dst, std::uint32_t w,
                        std::uint32_t x)
{
    // Four-byte loads take one byte of the next pixel, so the last pixel of the file is read
    // byte by byte.
    for (; x < w && std::size_t(3) * x + 4 <= available; ++x)
        dst[x] = le32(src + 3 * x) | OpaqueAlpha;
    for (; x < w; ++x)
        dst[x] = OpaqueAlpha | std::uint32_t(src[3 * x + 2]) << 16 | std::uint32_t(src[3 * x + 1]) << 8 |
            src[3 * x];
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// Four pixels per step: one 16-byte load spread by a byte shuffle.
__attribute__((target("ssse3"))) void convertRow24Ssse3(const std::uint8_t *src, std::size_t available,
                                                        std::uint32_t *dst, std::uint32_t w)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(OpaqueAlpha));
    std::uint32_t x = 0;
    for (; x + 4 <= w && std::size_t(3) * x + 16 <= available; x += 4) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x),
                         _mm_or_si128(_mm_shuffle_epi8(in, spread), alpha));
    }
    convertRow24Scalar(src, available, dst, w, x);
}

// Eight pixels per step: two 12-byte groups, one in each half of the register.
__attribute__((target("avx2"))) void convertRow24Avx2(const std::uint8_t *src, std::size_t available,
                                                      std::uint32_t *dst, std::uint32_t w)
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1,
                                            3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(int(OpaqueAlpha));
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
                lut[v] = max == 255 ? std::uint8_t(v) : scale(v);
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

// Pixels whose channels are all eight bits wide or narrower: one table look-up a channel, each
// table holding the channel's levels already in their place in 0xAARRGGBB.
class NarrowChannels {
public:
    static bool fit(const std::array<std::uint32_t, 4> &masks)
    {
        return std::all_of(masks.begin(), masks.end(),
                           [](std::uint32_t m) { return m == 0 || (m >> std::countr_zero(m)) <= 255; });
    }

    NarrowChannels(const std::array<std::uint32_t, 4> &masks, bool hasAlpha)
    {
        constexpr unsigned place[4] = {16, 8, 0, 24};
        for (std::size_t c = 0; c < 4; ++c) {
            const Channel channel(masks[c]);
            m_shift[c] = channel.shift;
            m_max[c] = channel.max;
            for (std::uint32_t v = 0; v <= channel.max; ++v)
                m_lut[c][v] = std::uint32_t(channel.lut[v]) << place[c];
        }
        if (!hasAlpha) {
            m_shift[3] = 0;
            m_max[3] = 0;
            m_lut[3][0] = OpaqueAlpha;
        }
    }

    std::uint32_t operator()(std::uint32_t p) const
    {
        return m_lut[0][(p >> m_shift[0]) & m_max[0]] | m_lut[1][(p >> m_shift[1]) & m_max[1]] |
            m_lut[2][(p >> m_shift[2]) & m_max[2]] | m_lut[3][(p >> m_shift[3]) & m_max[3]];
    }

private:
    std::array<unsigned, 4> m_shift{};
    std::array<std::uint32_t, 4> m_max{};
    std::array<std::array<std::uint32_t, 256>, 4> m_lut{};
};

// Palette rows become rows of one index a byte. Rows of the picture are padded to four bytes, which
// is room for every index a source byte holds: the 4- and 2-bit forms write whole groups.
class IndexRows {
public:
    explicit IndexRows(unsigned bits) : m_bits(bits)
    {
        for (unsigned b = 0; b < 256; ++b) {
            std::uint8_t group[4] = {};
            if (bits == 4) {
                group[0] = std::uint8_t(b >> 4);
                group[1] = std::uint8_t(b & 0x0F);
            } else if (bits == 2) {
                for (unsigned i = 0; i < 4; ++i)
                    group[i] = std::uint8_t(b >> (6 - 2 * i) & 3);
            }
            std::memcpy(&m_groups[b], group, 4);
        }
    }

    void convert(const std::uint8_t *src, std::uint8_t *dst, std::uint32_t w) const
    {
        if (m_bits == 4) {
            for (std::uint32_t x = 0; x < w; x += 2, ++src)
                std::memcpy(dst + x, &m_groups[*src], 2);
        } else {
            for (std::uint32_t x = 0; x < w; x += 4, ++src)
                std::memcpy(dst + x, &m_groups[*src], 4);
        }
    }

private:
    unsigned m_bits;
    std::array<std::uint32_t, 256> m_groups{};
};

// Rows of 8-bit and 1-bit pictures are stored as the picture keeps them; the others are converted.
void decodeIndexRows(BitmapInput &in, const BitmapHeader &h, Bitmap &out)
{
    const std::uint64_t stride = h.rowStride();
    const std::size_t rowBytes = std::size_t(h.rowBytes());
    const bool copied = h.bitCount == 8 || h.bitCount == 1;
    // What lies past the picture's own indices is cleared, the groups' spill included.
    const std::size_t used = copied ? rowBytes : h.width;
    std::optional<IndexRows> rows;
    if (!copied)
        rows.emplace(h.bitCount);
    for (std::uint32_t r = 0; r < h.height; ++r) {
        const auto src = in.bytes(h.pixelStart + r * stride, rowBytes);
        if (src.size() < rowBytes)
            throwBitmapReadError(); // the file became shorter while it was read
        std::uint8_t *dst = out.indices.data() + std::size_t(bitmapPictureRow(h, r)) * out.indexStride;
        if (rows)
            rows->convert(src.data(), dst, h.width);
        else
            std::memcpy(dst, src.data(), rowBytes);
        std::memset(dst + used, 0, out.indexStride - used);
    }
}

} // namespace

void decodeBitmapRows(BitmapInput &in, const BitmapHeader &h, Bitmap &out)
{
    if (h.bitCount <= 8) {
        decodeIndexRows(in, h, out);
        return;
    }
    const std::uint64_t stride = h.rowStride();
    const std::size_t rowBytes = std::size_t(h.rowBytes());
    const std::uint32_t w = h.width;
    // A row with what follows it in the window: the 24-bit conversion may read a little past the
    // row's own bytes where there are any.
    auto source = [&](std::uint32_t r) {
        const auto src = in.bytes(h.pixelStart + r * stride, std::size_t(stride));
        if (src.size() < rowBytes)
            throwBitmapReadError();
        return src;
    };
    auto row = [&](std::uint32_t r) { return out.pixels.data() + std::size_t(bitmapPictureRow(h, r)) * w; };

    if (h.bitCount == 24) {
        for (std::uint32_t r = 0; r < h.height; ++r) {
            const auto src = source(r);
            convertRow24(src.data(), src.size(), row(r), w);
        }
        return;
    }

    // 16 and 32 bits: without masks of their own they are 5-5-5 and 8-8-8, the top bits unused.
    std::array<std::uint32_t, 4> masks = h.masks;
    if (h.compression != BiBitfields && h.compression != BiAlphaBitfields)
        masks = h.bitCount == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                                 : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
    out.hasAlpha = masks[3] != 0;
    if (h.bitCount == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF &&
        (masks[3] == 0 || masks[3] == 0xFF000000)) {
        const std::uint32_t fill = masks[3] == 0 ? OpaqueAlpha : 0;
        for (std::uint32_t r = 0; r < h.height; ++r) {
            const std::uint8_t *src = source(r).data();
            std::uint32_t *dst = row(r);
            for (std::uint32_t x = 0; x < w; ++x)
                dst[x] = le32(src + 4 * x) | fill;
        }
        return;
    }
    if (NarrowChannels::fit(masks)) {
        const NarrowChannels pixel(masks, out.hasAlpha);
        for (std::uint32_t r = 0; r < h.height; ++r) {
            const std::uint8_t *src = source(r).data();
            std::uint32_t *dst = row(r);
            if (h.bitCount == 16)
                for (std::uint32_t x = 0; x < w; ++x)
                    dst[x] = pixel(le16(src + 2 * x));
            else
                for (std::uint32_t x = 0; x < w; ++x)
                    dst[x] = pixel(le32(src + 4 * x));
        }
        return;
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    for (std::uint32_t r = 0; r < h.height; ++r) {
        const std::uint8_t *src = source(r).data();
        std::uint32_t *dst = row(r);
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = h.bitCount == 16 ? le16(src + 2 * x) : le32(src + 4 * x);
            const std::uint32_t a = out.hasAlpha ? alpha(p) << 24 : OpaqueAlpha;
            dst[x] = a | red(p) << 16 | green(p) << 8 | blue(p);
        }
    }
}
