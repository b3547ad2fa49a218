#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "content/database.h"
#include "content/pixelmemory.h"

// Windows BMP files, decoded without any toolkit: palette pictures to palette indices with their
// colour table, the others to 32-bit pixels.

using IndexBuffer = std::vector<std::uint8_t, PixelAllocator<std::uint8_t>>;

struct Bitmap {
    int width = 0;
    int height = 0;

    /// A direct-colour picture: width * height pixels, top row first, each 0xAARRGGBB
    /// (QImage::Format_ARGB32 layout on little-endian machines). Alpha is 0xFF unless hasAlpha.
    /// Empty for a palette picture.
    PixelBuffer pixels;
    bool hasAlpha = false;

    /// A palette picture (1 to 8 bits a pixel, run-length coded or not): height rows of
    /// indexStride bytes, top row first, of one index a byte or, with indexBits 1, one a bit with
    /// the leftmost pixel in the high bit (QImage::Format_Indexed8 and Format_Mono). Each row is
    /// padded with zeros to four bytes.
    IndexBuffer indices;
    std::size_t indexStride = 0;
    unsigned indexBits = 0; ///< 8 or 1 for a palette picture, 0 for a direct-colour one
    /// 0xFFRRGGBB for every index the file's depth can hold; those the file gives no colour for
    /// are black.
    std::vector<std::uint32_t> colours;

    bool isEmpty() const { return width == 0 || height == 0; }
    bool isIndexed() const { return indexBits != 0; }

    /// The colour of a pixel, 0xAARRGGBB, in either form.
    std::uint32_t pixel(int x, int y) const;
};

/// Decodes the bytes of a BMP file. An empty span gives an empty picture. Throws EInvalidGraphic
/// ("Bitmap image is not valid") or EReadError ("Stream read error").
Bitmap decodeBitmap(std::span<const std::uint8_t> bytes);

/// How much of a file readBitmap reads at a time by default.
inline constexpr std::size_t BitmapReadBuffer = std::size_t(1) << 20;

/// Decodes the BMP file open as `fd` (a regular file, read from its start), reading only as far
/// as its headers say, a buffer of about `bufferBytes` at a time. Throws as decodeBitmap, and
/// EReadError when the file cannot be read.
Bitmap readBitmap(int fd, std::size_t bufferBytes = BitmapReadBuffer);

/// Reads a database picture file (see dbpath.h) and decodes it. Throws EFOpenError ("Cannot open
/// file " + the path as formed, in UTF-8) when it cannot be opened, else as readBitmap.
Bitmap loadBitmapFile(const DatabasePath &path);
