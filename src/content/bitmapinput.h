#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// The bytes of a BMP file as the decoder asks for them: from memory, or read from an open file a
// window at a time, so that a big picture never has its whole file in memory beside its pixels.

class BitmapInput {
public:
    /// The whole file in memory.
    explicit BitmapInput(std::span<const std::uint8_t> bytes);
    /// An open regular file of `size` bytes, read through a buffer of about `bufferBytes`.
    BitmapInput(int fd, std::uint64_t size, std::size_t bufferBytes);

    std::uint64_t size() const { return m_size; }
    /// How much is best asked for at a time: the buffer's size, or everything in memory.
    std::size_t chunkBytes() const { return m_fd < 0 ? m_count : m_bufferBytes; }

    /// Nothing past `end` is read ahead; bytes asked for past it are still read.
    void setReadLimit(std::uint64_t end) { m_limit = end; }

    /// The `count` bytes at `offset`, fewer only where the file ends. Valid until the next call.
    /// Throws EReadError when the file cannot be read.
    std::span<const std::uint8_t> bytes(std::uint64_t offset, std::size_t count)
    {
        if (offset >= m_begin && offset - m_begin <= m_count && count <= m_count - (offset - m_begin))
            return {m_data + (offset - m_begin), count};
        return fetch(offset, count);
    }

private:
    std::span<const std::uint8_t> fetch(std::uint64_t offset, std::size_t count);

    const std::uint8_t *m_data = nullptr; // the bytes at m_begin .. m_begin + m_count
    std::uint64_t m_begin = 0;
    std::size_t m_count = 0;
    std::uint64_t m_size = 0;
    std::uint64_t m_limit = 0;
    int m_fd = -1;
    std::size_t m_bufferBytes = 0;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_capacity = 0;
};
