// Feeds arbitrary bytes, as a folder's ".hidden" file, to the list's reader of hidden names, and
// checks what it gives: names that are not empty and hold no line end, each one a line of the file.
#include "articles/shellreaders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray list(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> lines = list.split('\n');
    for (const QByteArray &name : Shell::detail::hiddenNamesIn(list)) {
        if (name.isEmpty() || name.contains('\n') || !(lines.contains(name) || lines.contains(name + '\r')))
            std::abort();
    }
    return 0;
}
