#include "content/bitmapinput.h"

#include <algorithm>

#include "content/bitmapheader.h"
#include "content/filebytes.h"

BitmapInput::BitmapInput(std::span<const std::uint8_t> bytes)
    : m_data(bytes.data()), m_count(bytes.size()), m_size(bytes.size()), m_limit(bytes.size())
{
}

BitmapInput::BitmapInput(int fd, std::uint64_t size, std::size_t bufferBytes)
    : m_size(size), m_limit(size), m_fd(fd), m_bufferBytes(std::max<std::size_t>(bufferBytes, 1))
{
}

std::span<const std::uint8_t> BitmapInput::fetch(std::uint64_t offset, std::size_t count)
{
    if (m_fd < 0) {
        if (offset >= m_size)
            return {};
        return {m_data + offset, std::size_t(std::min<std::uint64_t>(count, m_size - offset))};
    }
    // Read ahead up to the buffer's size, but not past the limit or the file's end.
    std::size_t want = count;
    const std::uint64_t end = std::min(m_limit, m_size);
    if (end > offset && end - offset > count)
        want = std::size_t(std::min<std::uint64_t>(end - offset, std::max(m_bufferBytes, count)));
    if (want > m_capacity) {
        // The old window goes first, so that at most one buffer is held at a time. Uninitialised:
        // only what a read has filled is ever handed out.
        m_buffer.reset();
        m_data = nullptr;
        m_count = 0;
        m_buffer.reset(new std::uint8_t[want]);
        m_capacity = want;
    }
    const FileBytesRead read = readFileBytes(m_fd, offset, m_buffer.get(), want);
    if (read.error != 0)
        throwBitmapReadError();
    m_data = m_buffer.get();
    m_begin = offset;
    m_count = read.count;
    return {m_data, std::min(count, m_count)};
}
