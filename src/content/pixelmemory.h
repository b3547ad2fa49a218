#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Memory for decoded pictures.

/// Throws std::bad_alloc when the memory cannot be had.
void *allocatePixelMemory(std::size_t bytes);
void freePixelMemory(void *p) noexcept;

/// Picture memory. The decoder writes every pixel, so elements are left uninitialised rather than
/// cleared first.
template <class T> struct PixelAllocator {
    using value_type = T;

    PixelAllocator() = default;
    template <class U> PixelAllocator(const PixelAllocator<U> &) noexcept {}

    T *allocate(std::size_t n) { return static_cast<T *>(allocatePixelMemory(n * sizeof(T))); }
    void deallocate(T *p, std::size_t) noexcept { freePixelMemory(p); }
    template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template <class U, class... Args> void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(static_cast<Args &&>(args)...);
    }

    template <class U> bool operator==(const PixelAllocator<U> &) const noexcept { return true; }
};

using PixelBuffer = std::vector<std::uint32_t, PixelAllocator<std::uint32_t>>;
