#include "content/pixelmemory.h"

#include <cstdlib>

#include <sys/mman.h>

void *allocatePixelMemory(std::size_t bytes)
{
    constexpr std::size_t HugePage = std::size_t(2) << 20;
    void *p = nullptr;
    if (bytes >= 2 * HugePage) {
        const std::size_t rounded = (bytes + HugePage - 1) & ~(HugePage - 1);
        p = std::aligned_alloc(HugePage, rounded);
#ifdef MADV_HUGEPAGE
        if (p)
            ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
    } else {
        p = std::malloc(bytes ? bytes : 1);
    }
    if (!p)
        throw std::bad_alloc();
    return p;
}

void freePixelMemory(void *p) noexcept { std::free(p); }
