#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "content/database.h"

// Windows BMP files, decoded to 32-bit pixels without any toolkit.

/// Throws std::bad_alloc when the memory cannot be had.
void *allocatePixelMemory(std::size_t bytes);
void freePixelMemory(void *p) noexcept;

/// Picture memory. The decoder writes every pixel, so elements are left uninitialised rather than
/// cleared first; large pictures are asked to live on huge pages, which makes the first touch of a
/// fresh picture several times cheaper than page by page.
template <class T>
struct PixelAllocator {
    using value_type = T;

    PixelAllocator() = default;
    template <class U>
    PixelAllocator(const PixelAllocator<U> &) noexcept {}

    T *allocate(std::size_t n) { return static_cast<T *>(allocatePixelMemory(n * sizeof(T))); }
    void deallocate(T *p, std::size_t) noexcept { freePixelMemory(p); }
    template <class U>
    void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template <class U, class... Args>
    void construct(U *p, Args &&...args) { ::new (static_cast<void *>(p)) U(static_cast<Args &&>(args)...); }

    template <class U>
    bool operator==(const PixelAllocator<U> &) const noexcept { return true; }
};

using PixelBuffer = std::vector<std::uint32_t, PixelAllocator<std::uint32_t>>;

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

/// Reads a database picture file (see dbpath.h) and decodes it. Throws EFOpenError ("Cannot open
/// file " + the path as formed, in UTF-8) when it cannot be opened, else as decodeBitmap.
Bitmap loadBitmapFile(const DatabasePath &path);
