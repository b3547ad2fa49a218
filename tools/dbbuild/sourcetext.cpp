#include "sourcetext.h"

#include <cstdio>

#include "content/cp1251.h"
#include "messages.h"
#include "sourceerror.h"
#include "sourcefile.h"

namespace {

char hexDigit(unsigned value)
{
    return "0123456789ABCDEF"[value & 15];
}

// What a text that is not UTF-8 most likely is, by its bytes, and what to do: editors on Windows
// save in Windows-1251 or in UTF-16. Empty when it is neither.
std::string remedy(std::string_view text)
{
    if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF")
        return say(DbBuild::tr("; it looks like UTF-16: save the file in UTF-8"));
    // UTF-16 without its mark: every other byte of a Latin or Cyrillic text is 0 or 4.
    std::size_t zeros = 0;
    for (const char c : text)
        zeros += c == '\0';
    if (text.size() >= 4 && zeros * 4 >= text.size())
        return say(DbBuild::tr("; it looks like UTF-16: save the file in UTF-8"));
    // Windows-1251 holds every byte but 0x98; a text in it has its Cyrillic letters at 0xC0 and up.
    std::size_t letters = 0, high = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0x98 || byte == 0)
            return {};
        high += byte >= 0x80;
        letters += byte >= 0xC0 || byte == 0xA8 || byte == 0xB8;
    }
    if (high > 0 && letters * 2 >= high)
        return say(DbBuild::tr("; it looks like Windows-1251: save the file in UTF-8"));
    return {};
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
                                  say(DbBuild::tr("not UTF-8 text (byte 0x%1)"),
                                      std::string{hexDigit(byte >> 4), hexDigit(byte)}) +
                                      remedy(text));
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
                              say(DbBuild::tr("%1 has no place in Windows-1251, the database's code page"),
                                  describeCharacter(c)));
    }
    throw SourceError(file, line.number, 0, say(DbBuild::tr("cannot be written in Windows-1251")));
}
