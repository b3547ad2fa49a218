#pragma once

#include <cstddef>
#include <cstdint>

// Reading the bytes of an open database file: only as many as the reader asks for, so that a file
// much larger than its headers say (or one that never ends) costs no more than what is used.

struct FileBytesRead {
    std::size_t count = 0; ///< bytes read; fewer than asked only where the file ends or on failure
    int error = 0;         ///< errno of a failed read, 0 when none failed
};

/// Reads the `count` bytes at `offset` of the file into `into`, without moving the file's position.
FileBytesRead readFileBytes(int fd, std::uint64_t offset, std::uint8_t *into, std::size_t count);
