#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Numbers stored least significant byte first, as Windows file formats store them (BMP headers and
// pixels, the RIFF wrapper of MIDI files), read from bytes of any alignment.

inline std::uint16_t le16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

inline std::uint32_t le32(const std::uint8_t *p)
{
    if constexpr (std::endian::native == std::endian::little) {
        // One unaligned load, which the byte-by-byte form below does not always become.
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
            std::uint32_t(p[3]) << 24;
    }
}
