// Any bytes given to the bitmap reader either decode to a whole picture or fail with one of its
// failure kinds: no crash, no hang, no sanitizer report.
#include "content/bitmap.h"

#include "content/exceptions.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const Bitmap b = decodeBitmap({data, size});
        if (b.pixels.size() != std::size_t(b.width) * std::size_t(b.height))
            std::abort();
        // Picture memory is not cleared before decoding: under MemorySanitizer this branch on
        // every pixel reports any pixel the decoder failed to write.
        std::uint32_t mix = 0;
        for (std::uint32_t p : b.pixels)
            mix = mix * 31 + p;
        if (mix == 0x5EEDF00Du)
            asm volatile("");
    } catch (const EInvalidGraphic &) {
    } catch (const EReadError &) {
    }
    return 0;
}
