#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

/// Text as a terminal may be given it: every control character (C0, DEL, C1) and every byte that
/// is not UTF-8 is shown by its number, \x1B, so that a file name cannot move the cursor, change
/// the window's title or end a line. `keepLines` keeps line ends, for a message of several lines.
inline std::string printable(std::string_view text, bool keepLines = false)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](unsigned char byte) {
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c < 0x20 && !(keepLines && c == '\n')) || c == 0x7F)
                escape(c);
            else
                out += char(c);
            ++i;
            continue;
        }
        // The length of a well-formed sequence starting here, or 0.
        std::size_t length = c >= 0xC2 && c <= 0xDF ? 2
            : c >= 0xE0 && c <= 0xEF                ? 3
            : c >= 0xF0 && c <= 0xF4                ? 4
                                                    : 0;
        if (length && i + length <= text.size()) {
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            bool good = (c1 & 0xC0) == 0x80 && !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 > 0x9F) &&
                !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 > 0x8F);
            for (std::size_t k = 2; good && k < length; ++k)
                good = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            // U+0080 to U+009F are control characters too.
            if (good && !(c == 0xC2 && c1 < 0xA0)) {
                out.append(text.substr(i, length));
                i += length;
                continue;
            }
        }
        escape(c);
        ++i;
    }
    return out;
}

// A fault in the builder's source folder: the file, and where the text says it the line and the
// column, counted from 1 in characters. Printed as compilers print theirs, "file:line:column: what",
// so that editors and terminals can jump to it.
class SourceError : public std::runtime_error {
public:
    SourceError(const std::filesystem::path &file, int line, int column, const std::string &what)
        : std::runtime_error(where(file, line, column) + what)
    {
    }
    SourceError(const std::filesystem::path &file, const std::string &what) : SourceError(file, 0, 0, what) {}

private:
    static std::string where(const std::filesystem::path &file, int line, int column)
    {
        std::string out = printable(file.string());
        if (line > 0)
            out += ':' + std::to_string(line);
        if (column > 0)
            out += ':' + std::to_string(column);
        return out + ": ";
    }
};

/// Every fault found in a source folder, each as SourceError gives it, in the order found.
class SourceFaults : public std::runtime_error {
public:
    explicit SourceFaults(std::vector<std::string> faults)
        : std::runtime_error(joined(faults)), m_faults(std::move(faults))
    {
    }
    const std::vector<std::string> &faults() const { return m_faults; }

private:
    static std::string joined(const std::vector<std::string> &faults)
    {
        std::string out;
        for (const std::string &f : faults)
            out += (out.empty() ? "" : "\n") + f;
        return out;
    }
    std::vector<std::string> m_faults;
};
