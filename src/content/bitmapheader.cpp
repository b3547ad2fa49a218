#include "content/bitmapheader.h"

#include <algorithm>

#include "content/exceptions.h"
#include "content/littleendian.h"

void throwInvalidBitmap()
{
    throw EInvalidGraphic("Bitmap image is not valid");
}
void throwBitmapReadError()
{
    throw EReadError("Stream read error");
}

namespace {

bool isWindowsHeaderSize(std::uint32_t size)
{
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// The 14-byte file header and the information header's size, which says its form. Gives where the
// pixels start (0: right after the colour table).
std::uint32_t readFileHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize, BitmapHeader &h,
                             std::uint32_t &headerSize)
{
    const std::uint8_t *b = head.data();
    if (fileSize < 14)
        throwBitmapReadError();
    if (b[0] != 'B' || b[1] != 'M')
        throwInvalidBitmap();
    if (fileSize < 18)
        throwBitmapReadError();
    headerSize = le32(b + 14);
    h.os2 = headerSize != 12 && !isWindowsHeaderSize(headerSize) && headerSize >= 16 && headerSize <= 64;
    if (headerSize != 12 && !h.os2 && !isWindowsHeaderSize(headerSize))
        throwInvalidBitmap();
    if (fileSize < 14 + std::uint64_t(headerSize))
        throwBitmapReadError();
    return le32(b + 10);
}

// Size, planes and bit depth, in the core form's 16-bit fields or the others' 32-bit ones. Gives
// the number of colours the header says the table has (0: as many as the depth calls for).
std::uint32_t readInfoHeader(const std::uint8_t *info, std::uint32_t headerSize, BitmapHeader &h)
{
    const bool core = headerSize == 12;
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
        throwInvalidBitmap();
    // Fields past the end of a short OS/2 header are zero.
    auto field = [&](std::uint32_t offset) { return offset + 4 <= headerSize ? le32(info + offset) : 0u; };
    if (!core)
        h.compression = field(16);

    if (width < 0 || height == INT32_MIN)
        throwInvalidBitmap();
    h.topDown = height < 0;
    h.width = std::uint32_t(width);
    h.height = std::uint32_t(height < 0 ? -height : height);

    switch (h.bitCount) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        throwInvalidBitmap();
    }
    return core ? 0 : field(32);
}

// Which compressions go with which depths, and the bit-field masks. Gives the bytes the masks take
// between the header and the colour table.
std::size_t readCompression(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                            std::uint32_t headerSize, BitmapHeader &h)
{
    const std::uint8_t *info = head.data() + 14;
    std::size_t maskBytes = 0;
    switch (h.compression) {
    case BiRgb:
        break;
    case BiRle8:
    case BiRle4:
        if (h.bitCount != (h.compression == BiRle8 ? 8u : 4u))
            throwInvalidBitmap();
        h.rle = true;
        break;
    default:
        if (h.os2) {
            // Of the OS/2 methods only run-length 24-bit is read, not Huffman.
            if (h.compression != Os2Rle24 || h.bitCount != 24)
                throwInvalidBitmap();
            h.rle = true;
        } else if (h.compression == BiBitfields || h.compression == BiAlphaBitfields) {
            if (h.bitCount != 16 && h.bitCount != 32)
                throwInvalidBitmap();
            if (headerSize == 40) {
                // The masks follow the 40-byte header, before the colour table.
                maskBytes = h.compression == BiAlphaBitfields ? 16 : 12;
                if (fileSize < 54 + maskBytes)
                    throwBitmapReadError();
                for (std::size_t i = 0; i < maskBytes / 4; ++i)
                    h.masks[i] = le32(info + 40 + 4 * i);
            } else {
                for (std::size_t i = 0; i < 3; ++i)
                    h.masks[i] = le32(info + 40 + 4 * i);
                if (headerSize >= 56)
                    h.masks[3] = le32(info + 52);
            }
        } else {
            throwInvalidBitmap();
        }
    }
    // Run-length pictures are always stored bottom-up.
    if (h.rle && h.topDown)
        throwInvalidBitmap();
    return maskBytes;
}

// Where the colour table lies, how many entries it has, and where the pixels start.
void readTableExtent(std::uint64_t fileSize, std::uint32_t headerSize, std::size_t maskBytes,
                     std::uint32_t offBits, std::uint32_t colorsUsed, BitmapHeader &h)
{
    h.tableStart = 14 + headerSize + maskBytes;
    if (offBits != 0 && offBits < 14 + headerSize)
        throwInvalidBitmap();
    if (colorsUsed != 0) {
        h.tableEntries = colorsUsed;
    } else if (h.bitCount <= 8) {
        h.tableEntries = std::uint64_t(1) << h.bitCount;
        // A full table is only implied; writers that store fewer entries say so by the pixel offset.
        if (offBits >= h.tableStart)
            h.tableEntries = std::min<std::uint64_t>(h.tableEntries, (offBits - h.tableStart) / h.entrySize);
    }
    if (h.tableStart + h.tableEntries * h.entrySize > fileSize)
        throwBitmapReadError();
    h.pixelStart = offBits != 0 ? offBits : h.tableStart + h.tableEntries * h.entrySize;
}

} // namespace

BitmapHeader readBitmapHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize)
{
    BitmapHeader h;
    std::uint32_t headerSize = 0;
    const std::uint32_t offBits = readFileHeader(head, fileSize, h, headerSize);
    const std::uint32_t colorsUsed = readInfoHeader(head.data() + 14, headerSize, h);
    const std::size_t maskBytes = readCompression(head, fileSize, headerSize, h);
    readTableExtent(fileSize, headerSize, maskBytes, offBits, colorsUsed, h);
    return h;
}
