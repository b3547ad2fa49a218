// Feeds arbitrary bytes to the database builder's reader of source texts through a real file, and
// checks what it gives: lines without line ends, each valid UTF-8, the same text again when the
// lines are joined (for input without a byte-order mark and with LF line ends alone), and a
// Windows-1251 form of each line that decodes back to the line, or a refusal naming a character.
#include "content/cp1251.h"
#include "sourceerror.h"
#include "sourcetext.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

const std::filesystem::path &scratchFile()
{
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-sourcetext-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        ::close(fd);
        return std::filesystem::path(pattern);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const auto &file = scratchFile();
    if (std::FILE *out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    } else {
        std::abort();
    }
    std::vector<SourceLine> lines;
    try {
        lines = readSourceLines(file, 1u << 20);
    } catch (const SourceError &) {
        if (isValidUtf8(bytes))
            std::abort(); // valid UTF-8 under the ceiling is always read
        return 0;
    }
    std::string joined;
    for (const SourceLine &line : lines) {
        if (line.text.find_first_of("\r\n") != std::string::npos || !isValidUtf8(line.text))
            std::abort();
        joined += line.text + "\n";
        try {
            if (cp1251ToUtf8(lineToCp1251(file, line)) != line.text)
                std::abort();
        } catch (const SourceError &) {
            if (utf8ToCp1251(line.text))
                std::abort(); // refused a line the code page holds
        }
    }
    const bool plain = bytes.find('\r') == std::string_view::npos && bytes.substr(0, 3) != "\xEF\xBB\xBF";
    if (plain && !bytes.empty()) {
        const std::string expected = bytes.back() == '\n' ? std::string(bytes) : std::string(bytes) + "\n";
        if (joined != expected)
            std::abort();
    }
    return 0;
}
