/*
 * Converts between Windows-1251 bytes and UTF-8, with a code point as the step between. One
 * direction maps each byte to a code point and appends its UTF-8 form. The other decodes a
 * character at a time and looks up its byte, giving up at the first one that is malformed or has
 * no byte. Validation runs on the same decoder, so both agree on what is well formed.
 */
#include "content/cp1251.h"

#include <array>
#include <cstdint>

namespace {

// The upper half of the code page, 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order.
// 0x98 has no character in Windows-1251 and stands for the replacement character.
constexpr std::array<char16_t, 64> UpperHalf = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\uFFFD', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',
};

char32_t decodeByte(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    // For example 0xE0 gives 0x0410 + 0x20 = U+0430.
    if (byte >= 0xC0)
        return 0x0410 + (byte - 0xC0);
    return UpperHalf[byte - 0x80];
}

std::optional<unsigned char> encodeCodePoint(char32_t c)
{
    if (c < 0x80)
        return static_cast<unsigned char>(c);
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<unsigned char>(0xC0 + (c - 0x0410));
    // The index found is the byte's distance from 0x80: U+20AC is at index 8 and gives 0x88.
    for (std::size_t i = 0; i < UpperHalf.size(); ++i) {
        if (UpperHalf[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

} // namespace

void appendUtf8(std::string &out, char32_t c)
{
    // The caller must pass a real code point, not InvalidUtf8, since no range is checked here.
    // U+0410 becomes 0xD0 0x90.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t decodeUtf8(std::string_view text, std::size_t &pos)
{
    // `pos` must be below text.size(): the lead byte is read unchecked.
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length;
    char32_t c;
    char32_t least;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, and leads above 0xF4 would pass
    // U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        ++pos;
        return InvalidUtf8;
    }
    if (text.size() - pos < length) {
        ++pos;
        return InvalidUtf8;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            // Stepping over the lead alone lets the byte that broke the sequence be tried as a
            // lead itself.
            ++pos;
            return InvalidUtf8;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // `least` catches overlong forms: 0xE0 0x80 0x80 decodes to 0, below 0x800.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return InvalidUtf8;
    }
    pos += length;
    return c;
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (decodeUtf8(text, pos) == InvalidUtf8)
            return false;
    }
    return true;
}

std::string cp1251ToUtf8(std::string_view bytes)
{
    std::string out;
    // Cyrillic letters take two bytes each; a text with many three-byte characters, such as
    // U+2116, may still make the string grow.
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes)
        appendUtf8(out, decodeByte(static_cast<unsigned char>(byte)));
    return out;
}

std::optional<std::string> utf8ToCp1251(std::string_view utf8)
{
    std::string out;
    // Each character takes at least one byte of UTF-8 and gives exactly one, so this is enough.
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = decodeUtf8(utf8, pos);
        if (c == InvalidUtf8)
            return std::nullopt;
        const auto byte = encodeCodePoint(c);
        if (!byte)
            return std::nullopt;
        out += static_cast<char>(*byte);
    }
    return out;
}
