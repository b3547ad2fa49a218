#include "content/bitmapdecode.h"

#include <algorithm>
#include <cstring>

namespace {

// The longest code: an absolute run of 255 24-bit pixels, padded to an even length.
constexpr std::size_t MaxCodeBytes = 2 + 766;

// Runs into rows of T: palette indices (4- and 8-bit codes) or 32-bit pixels (24-bit codes).
template <class T> void runLength(BitmapInput &in, const BitmapHeader &h, T *pixels, std::size_t rowLength)
{
    const std::uint32_t w = h.width;
    const bool rle24 = h.compression == Os2Rle24;
    const bool rle4 = h.compression == BiRle4;
    auto rgb = [](const std::uint8_t *q) {
        return OpaqueAlpha | std::uint32_t(q[2]) << 16 | std::uint32_t(q[1]) << 8 | q[0];
    };

    std::uint64_t pos = h.pixelStart;
    std::uint32_t x = 0, y = 0;
    // The stream is decoded a window at a time; a code that may not lie wholly in the window is
    // left for the next one, unless the window reaches the end of the file.
    for (;;) {
        const std::size_t want =
            std::size_t(std::min<std::uint64_t>(in.size() - pos, std::max(in.chunkBytes(), MaxCodeBytes)));
        const auto window = in.bytes(pos, want);
        const std::uint8_t *p = window.data();
        const std::uint8_t *const end = p + window.size();
        const bool last = window.size() < want || pos + window.size() >= in.size();
        for (;;) {
            if (y >= h.height)
                return;
            if (!last && std::size_t(end - p) < MaxCodeBytes)
                break;
            if (end - p < 2)
                return;
            const unsigned count = p[0];
            const unsigned code = p[1];
            p += 2;
            T *dst = pixels + std::size_t(bitmapPictureRow(h, y)) * rowLength;
            if (count > 0) {
                const std::uint32_t n = std::min<std::uint32_t>(count, w - x);
                if constexpr (sizeof(T) == 4) {
                    // A 24-bit run is the count and one three-byte colour.
                    if (end - (p - 1) < 3)
                        return;
                    std::fill_n(dst + x, n, rgb(p - 1));
                    p += 2;
                } else if (rle4) {
                    const T c[2] = {T(code >> 4), T(code & 0x0F)};
                    for (std::uint32_t i = 0; i < n; ++i)
                        dst[x + i] = c[i & 1];
                } else {
                    std::fill_n(dst + x, n, T(code));
                }
                x += n;
            } else if (code == 0) {
                x = 0;
                ++y;
            } else if (code == 1) {
                return;
            } else if (code == 2) {
                if (end - p < 2)
                    return;
                x = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(x) + p[0], w));
                y += p[1];
                p += 2;
            } else {
                // Absolute run of `code` pixels, padded to an even number of bytes.
                const std::size_t bytes = rle24 ? std::size_t(code) * 3 : rle4 ? (code + 1) / 2 : code;
                const std::size_t padded = (bytes + 1) & ~std::size_t(1);
                const std::size_t avail = std::min<std::size_t>(bytes, std::size_t(end - p));
                const std::size_t given = rle24 ? avail / 3
                    : rle4                      ? std::min<std::size_t>(code, avail * 2)
                                                : avail;
                const std::uint32_t n = std::uint32_t(std::min<std::size_t>(given, w - x));
                if constexpr (sizeof(T) == 4) {
                    for (std::uint32_t i = 0; i < n; ++i)
                        dst[x + i] = rgb(p + 3 * i);
                } else if (rle4) {
                    for (std::uint32_t i = 0; i < n; ++i)
                        dst[x + i] = T((i & 1) ? p[i / 2] & 0x0F : p[i / 2] >> 4);
                } else {
                    std::memcpy(dst + x, p, n);
                }
                x += n;
                if (std::size_t(end - p) < padded)
                    return;
                p += padded;
            }
        }
        pos += std::uint64_t(p - window.data());
    }
}

} // namespace

void decodeBitmapRle(BitmapInput &in, const BitmapHeader &h, Bitmap &out)
{
    // Pixels that the stream skips or never reaches keep the first colour of the table (index 0),
    // as a zero-filled picture would show them; 24-bit ones are black.
    if (h.compression == Os2Rle24) {
        std::fill(out.pixels.begin(), out.pixels.end(), OpaqueAlpha);
        runLength(in, h, out.pixels.data(), h.width);
    } else {
        std::fill(out.indices.begin(), out.indices.end(), std::uint8_t(0));
        runLength(in, h, out.indices.data(), out.indexStride);
    }
}
