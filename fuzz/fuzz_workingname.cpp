// Feeds arbitrary bytes, as a file name met in a folder, to the paste's reader of working names
// (".name.paste-<process>-<counter>"), and checks what it gives: an owner only for a hidden name
// that carries the mark, and a process number the system could have given.
#include "articles/shellreaders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray name(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<pid_t> owner = Shell::detail::workOwner(name);
    if (owner && (*owner <= 0 || !name.startsWith('.') || !name.contains(Shell::detail::WorkMark)))
        std::abort();
    return 0;
}
