#include "content/pixelmemory.h"

#include <cstdlib>

// Plain pages, not huge ones: asking for huge pages (madvise) made the kernel compact memory
// before the first touch of a big picture, which on a machine whose memory is fragmented cost
// 0.6 to 1.5 s for a 16000x9000 map where small pages cost 0.22 s every time.
void *allocatePixelMemory(std::size_t bytes)
{
    void *p = std::malloc(bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void freePixelMemory(void *p) noexcept
{
    std::free(p);
}
