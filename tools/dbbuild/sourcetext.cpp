#include "sourcetext.h"

#include <cstdio>

#include "content/cp1251.h"
#include "sourceerror.h"
#include "sourcefile.h"

namespace {

char hexDigit(unsigned value)
{
    return "0123456789ABCDEF"[value & 15];
}

} // namespace

std::vector<SourceLine> readSourceLines(const std::filesystem::path &file, std::size_t ceiling)
{
    std::string_view text;
    const std::string bytes = readSourceBytes(file, ceiling, file);
    text = bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    std::vector<SourceLine> lines;
    std::size_t start = 0;
    int number = 1;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const std::string_view line = text.substr(start, end - start);
        int column = 1;
        for (std::size_t pos = 0; pos < line.size(); ++column) {
            const std::size_t at = pos;
            if (decodeUtf8(line, pos) == InvalidUtf8) {
                const auto byte = static_cast<unsigned char>(line[at]);
                throw SourceError(file, number, column,
                                  std::string("not UTF-8 text (byte 0x") + hexDigit(byte >> 4) +
                                      hexDigit(byte) + ")");
            }
        }
        lines.push_back({number++, std::string(line)});
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

std::string describeCharacter(char32_t c)
{
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
    // A control character would move the terminal's cursor, so only its number is shown.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
        return code;
    std::string out = "«";
    appendUtf8(out, c);
    return out + "» " + code;
}

std::string lineToCp1251(const std::filesystem::path &file, const SourceLine &line)
{
    if (auto converted = utf8ToCp1251(line.text))
        return std::move(*converted);
    // Find the character to name; the text is valid UTF-8 (readSourceLines made sure).
    int column = 1;
    for (std::size_t pos = 0; pos < line.text.size(); ++column) {
        const std::size_t at = pos;
        const char32_t c = decodeUtf8(line.text, pos);
        if (!utf8ToCp1251(std::string_view(line.text).substr(at, pos - at)))
            throw SourceError(file, line.number, column,
                              describeCharacter(c) +
                                  " has no place in Windows-1251, the database's code page");
    }
    throw SourceError(file, line.number, 0, "cannot be written in Windows-1251");
}
