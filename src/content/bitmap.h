#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "content/pixelmemory.h"

// Windows BMP files, decoded to 32-bit pixels without any toolkit.

struct Bitmap {
    int width = 0;
    int height = 0;
    /// width * height pixels, top row first, each 0xAARRGGBB (QImage::Format_ARGB32 layout on
    /// little-endian machines). Alpha is 0xFF unless hasAlpha.
    PixelBuffer pixels;
    bool hasAlpha = false;

    bool isEmpty() const { return width == 0 || height == 0; }
};

/// Decodes the bytes of a BMP file. An empty span gives an empty picture. Throws EInvalidGraphic
/// ("Bitmap image is not valid") or EReadError ("Stream read error").
Bitmap decodeBitmap(std::span<const std::uint8_t> bytes);

/// Reads a database picture file (path as formed, see dbpath.h) and decodes it. Throws EFOpenError
/// ("Cannot open file " + the path as formed, in UTF-8) when it cannot be opened, else as decodeBitmap.
Bitmap loadBitmapFile(std::string_view formed, std::size_t protectedPrefix = 0);
