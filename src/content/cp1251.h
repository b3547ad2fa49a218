#pragma once

#include <optional>
#include <string>
#include <string_view>

// Country names and the database's text files are Windows-1251 bytes; the screen and the names on
// disk are UTF-8. These convert between the two.

/// Decodes Windows-1251 bytes to UTF-8. Every byte has a meaning (0x98 becomes U+FFFD).
std::string cp1251ToUtf8(std::string_view bytes);

/// Encodes UTF-8 to Windows-1251; nullopt when the text is not valid UTF-8 or holds a character
/// that Windows-1251 cannot hold.
std::optional<std::string> utf8ToCp1251(std::string_view utf8);
