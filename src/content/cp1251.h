#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Country names and the database's text files are Windows-1251 bytes; the screen and the names on
// disk are UTF-8. These convert between the two.

/// Decodes Windows-1251 bytes to UTF-8. Every byte has a meaning (0x98 becomes U+FFFD).
std::string cp1251ToUtf8(std::string_view bytes);

/// Encodes UTF-8 to Windows-1251; nullopt when the text is not valid UTF-8 or holds a character
/// that Windows-1251 cannot hold. U+FFFD becomes 0x98, so that every byte string survives the
/// round trip through cp1251ToUtf8.
std::optional<std::string> utf8ToCp1251(std::string_view utf8);

/// What decodeUtf8 returns for a malformed sequence.
inline constexpr char32_t InvalidUtf8 = 0xFFFFFFFF;

/// Decodes the UTF-8 character that starts at `pos` and moves `pos` past it; a malformed sequence
/// (overlong, surrogate, above U+10FFFF, truncated) gives InvalidUtf8 and moves `pos` by one byte.
char32_t decodeUtf8(std::string_view text, std::size_t &pos);

/// True when the whole text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

/// Appends the UTF-8 form of a code point.
void appendUtf8(std::string &out, char32_t codePoint);
