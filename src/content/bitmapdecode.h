#pragma once

#include <cstdint>

#include "content/bitmap.h"
#include "content/bitmapheader.h"
#include "content/bitmapinput.h"

// The two ways pixels are stored: row by row, and run-length coded. Each writes every pixel (and
// every index row's padding) of a picture whose memory and colour table are in place.

inline constexpr std::uint32_t OpaqueAlpha = 0xFF000000u;

/// Where file row `fileRow` (in storage order) lies in the picture, counted from the top.
inline std::uint32_t bitmapPictureRow(const BitmapHeader &h, std::uint32_t fileRow)
{
    return h.topDown ? fileRow : h.height - 1 - fileRow;
}

void decodeBitmapRows(BitmapInput &in, const BitmapHeader &h, Bitmap &out);
void decodeBitmapRle(BitmapInput &in, const BitmapHeader &h, Bitmap &out);
