#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The headers of a BMP file: what the decoder needs to know before it reads a pixel.

enum BitmapCompression : std::uint32_t {
    BiRgb = 0,
    BiRle8 = 1,
    BiRle4 = 2,
    BiBitfields = 3,
    BiAlphaBitfields = 6,
    // The OS/2 2.x headers number their own methods from 3 on: 3 is Huffman, 4 run-length 24-bit.
    Os2Rle24 = 4,
};

/// The file's first bytes that hold every header and the part of the colour table that is used:
/// the file header, the largest information header, the masks after it and 256 table entries.
inline constexpr std::size_t BitmapHeadBytes = 14 + 124 + 16 + 256 * 4;

struct BitmapHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool topDown = false;
    unsigned bitCount = 0;
    std::uint32_t compression = BiRgb;
    bool os2 = false; // the OS/2 2.x forms (16 to 64 bytes, not a Windows size)
    bool rle = false;
    std::size_t tableStart = 0; // where the colour table begins
    std::size_t entrySize = 4;  // 3 in the core form
    std::uint64_t tableEntries = 0;
    std::uint64_t pixelStart = 0;
    std::array<std::uint32_t, 4> masks{}; // red, green, blue, alpha

    std::uint64_t rowBytes() const { return (std::uint64_t(width) * bitCount + 7) / 8; }
    /// Every row is padded to four bytes.
    std::uint64_t rowStride() const { return (rowBytes() + 3) & ~std::uint64_t(3); }
};

/// Reads the headers from the file's first bytes (`head`: the first BitmapHeadBytes of them, or all of a
/// shorter file) and checks them against the file's size. Throws EInvalidGraphic or EReadError.
BitmapHeader readBitmapHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize);

[[noreturn]] void throwInvalidBitmap();
[[noreturn]] void throwBitmapReadError();
