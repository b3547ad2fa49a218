#include "content/bitmap.h"

#include <algorithm>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "content/bitmapdecode.h"
#include "content/bitmapheader.h"
#include "content/bitmapinput.h"
#include "content/cp1251.h"
#include "content/dbpath.h"
#include "content/exceptions.h"

namespace {

// Colour of pixels that the file gives no valid colour for: indices past the colour table.
constexpr std::uint32_t UndefinedIndexColour = OpaqueAlpha;

// The largest picture accepted at all: 2^28 pixels, one gigabyte of output.
constexpr std::uint64_t MaxPixels = std::uint64_t(1) << 28;

// A run-length stream paints at most 255 pixels per two bytes; end-of-line and delta codes skip
// more. A picture may claim at most this many pixels per byte of its stream (or the floor below),
// so a tiny file cannot make the reader allocate and fill a huge picture.
constexpr std::uint64_t MaxRlePixelsPerByte = 1024;
constexpr std::uint64_t MinRlePixelLimit = std::uint64_t(1) << 20;

// The colour table as the picture keeps it: one entry for every index its depth can hold.
std::vector<std::uint32_t> colourTable(std::span<const std::uint8_t> head, const BitmapHeader &h)
{
    std::vector<std::uint32_t> colours(std::size_t(1) << h.bitCount, UndefinedIndexColour);
    const std::size_t n = std::size_t(std::min<std::uint64_t>(h.tableEntries, colours.size()));
    const std::uint8_t *t = head.data() + h.tableStart;
    for (std::size_t i = 0; i < n; ++i, t += h.entrySize)
        colours[i] = OpaqueAlpha | std::uint32_t(t[2]) << 16 | std::uint32_t(t[1]) << 8 | t[0];
    return colours;
}

Bitmap decode(BitmapInput &in)
{
    if (in.size() == 0)
        return {};
    in.setReadLimit(BitmapHeadBytes);
    const auto head = in.bytes(0, BitmapHeadBytes);
    if (head.size() < std::min<std::uint64_t>(BitmapHeadBytes, in.size()))
        throwBitmapReadError(); // the file became shorter than it was
    const BitmapHeader h = readBitmapHeader(head, in.size());

    Bitmap out;
    if (h.width == 0 || h.height == 0)
        return out;
    const std::uint64_t size = in.size();
    if (h.pixelStart >= size)
        throwBitmapReadError();
    const std::uint64_t pixels = std::uint64_t(h.width) * h.height;
    if (pixels > MaxPixels)
        throwInvalidBitmap();
    if (h.rle && pixels > std::max(MinRlePixelLimit, (size - h.pixelStart) * MaxRlePixelsPerByte))
        throwInvalidBitmap();
    // Every row is padded to four bytes; the last row's padding may be missing.
    const std::uint64_t pixelEnd = h.pixelStart + h.rowStride() * (h.height - 1) + h.rowBytes();
    if (!h.rle && pixelEnd > size)
        throwBitmapReadError();

    out.width = int(h.width);
    out.height = int(h.height);
    const bool indexed = h.bitCount <= 8;
    if (indexed) {
        // 1-bit pictures keep their bits; 2- and 4-bit ones take a byte an index, as 8-bit ones.
        out.colours = colourTable(head, h);
        out.indexBits = h.bitCount == 1 ? 1 : 8;
        out.indexStride =
            h.bitCount == 1 ? std::size_t(h.rowStride()) : (std::size_t(h.width) + 3) & ~std::size_t(3);
        out.indices.resize(out.indexStride * h.height);
    } else {
        out.pixels.resize(std::size_t(pixels));
    }
    // Run-length streams say where they end themselves; rows end where the headers say.
    in.setReadLimit(h.rle ? size : pixelEnd);
    if (h.rle)
        decodeBitmapRle(in, h, out);
    else
        decodeBitmapRows(in, h, out);
    return out;
}

} // namespace

std::uint32_t Bitmap::pixel(int x, int y) const
{
    if (indexBits == 0)
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    const std::uint8_t *row = indices.data() + std::size_t(y) * indexStride;
    const unsigned index = indexBits == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
    return colours[index];
}

Bitmap decodeBitmap(std::span<const std::uint8_t> bytes)
{
    BitmapInput in(bytes);
    return decode(in);
}

Bitmap readBitmap(int fd, std::size_t bufferBytes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throwBitmapReadError();
    BitmapInput in(fd, std::uint64_t(st.st_size), bufferBytes);
    return decode(in);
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
    // The file's bytes go with the reader's buffer when this returns, before the next picture.
    return readBitmap(file.fd);
}
