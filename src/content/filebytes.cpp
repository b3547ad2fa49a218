#include "content/filebytes.h"

#include <cerrno>

#include <sys/types.h>
#include <unistd.h>

FileBytesRead readFileBytes(int fd, std::uint64_t offset, std::uint8_t *into, std::size_t count)
{
    FileBytesRead result;
    while (result.count < count) {
        // One call reads at most this much on Linux anyway; asking for no more keeps the count
        // within ssize_t.
        constexpr std::size_t MaxCall = 0x7FFFF000;
        const std::size_t want = count - result.count < MaxCall ? count - result.count : MaxCall;
        const ssize_t n = ::pread(fd, into + result.count, want, off_t(offset + result.count));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            break;
        }
        if (n == 0)
            break;
        result.count += std::size_t(n);
    }
    return result;
}
