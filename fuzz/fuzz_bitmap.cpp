// Any bytes given to the bitmap reader either decode to a whole picture or fail with one of its
// failure kinds: no crash, no hang, no sanitizer report. Read from a file through a small buffer,
// they decode to the same picture or fail the same way.
#include "content/bitmap.h"

#include "content/exceptions.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Every pixel's colour folded into one number. Picture memory is not cleared before decoding:
// under MemorySanitizer the branch on it reports any pixel the decoder failed to write.
std::uint32_t mixOf(const Bitmap &b)
{
    if (b.isIndexed()) {
        if (b.pixels.size() != 0 || b.indices.size() != b.indexStride * std::size_t(b.height) ||
            b.colours.size() < 2)
            std::abort();
    } else if (b.pixels.size() != std::size_t(b.width) * std::size_t(b.height)) {
        std::abort();
    }
    std::uint32_t mix = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            mix = mix * 31 + b.pixel(x, y);
    if (mix == 0x5EEDF00Du)
        asm volatile("");
    return mix;
}

template <class Decode> std::string outcomeOf(Decode decode)
{
    try {
        const Bitmap b = decode();
        return std::to_string(b.width) + "x" + std::to_string(b.height) + "/" + std::to_string(b.indexBits) +
            ":" + std::to_string(mixOf(b));
    } catch (const EInvalidGraphic &e) {
        return e.message();
    } catch (const EReadError &e) {
        return e.message();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string fromMemory = outcomeOf([&] { return decodeBitmap({data, size}); });

    static const int fd = ::memfd_create("fuzz-bitmap", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size))
        std::abort();
    const std::string fromFile = outcomeOf([&] { return readBitmap(fd, 61); });
    if (fromFile != fromMemory)
        std::abort();
    return 0;
}
