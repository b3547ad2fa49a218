// Feeds arbitrary bytes to the readers of article texts that the search indexes: as a text file
// (cut or whole, by the first byte), as HTML and as PDF. Each must give valid UTF-8, a PDF's text
// no more than its ceiling, and none may crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "content/cp1251.h"
#include "search/articletext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool cut = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (!isValidUtf8(plainText(bytes, cut)))
        std::abort();
    if (!isValidUtf8(htmlText(bytes)))
        std::abort();
    constexpr std::size_t ceiling = 4096;
    const std::string pdf = pdfText(bytes, ceiling);
    if (pdf.size() > ceiling || !isValidUtf8(pdf))
        std::abort();
    return 0;
}
