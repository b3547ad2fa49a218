#include "content/pixelmemory.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

void *allocatePixelMemory(std::size_t bytes)
{
    constexpr std::size_t HugePage = std::size_t(2) << 20;
    void *p = std::malloc(bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // A large block is mapped on its own; the whole huge pages inside it are asked for as such. Its
    // ends stay on small pages rather than rounding the picture up to huge pages it does not use.
    if (bytes >= 2 * HugePage) {
        const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + HugePage - 1) & ~(HugePage - 1);
        const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(HugePage - 1);
        if (end > begin)
            ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
    return p;
}

void freePixelMemory(void *p) noexcept
{
    std::free(p);
}
