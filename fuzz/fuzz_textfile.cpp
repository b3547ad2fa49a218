// Feeds arbitrary bytes to the text-file reader through a real file descriptor and checks every
// line against a byte-at-a-time reading of the same rules.
#include "exceptions.h"
#include "textfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

std::vector<std::string> slowLines(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < size && data[pos] != 26) {
        std::string line;
        for (; pos < size && data[pos] != '\n'; ++pos) {
            if (data[pos] != '\r')
                line += static_cast<char>(data[pos]);
        }
        if (pos < size)
            ++pos;
        lines.push_back(std::move(line));
    }
    return lines;
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "text reader disagrees: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const int fd = ::memfd_create("fuzz_textfile", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        fail("cannot prepare the input file");
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);

    const std::vector<std::string> expected = slowLines(data, size);
    TextFile file;
    file.open(path);
    std::size_t i = 0;
    while (!file.atEnd()) {
        if (i == expected.size())
            fail("too many lines");
        if (file.readLine() != expected[i])
            fail("line differs");
        ++i;
    }
    if (i != expected.size())
        fail("too few lines");
    if (!file.atEnd() || !file.readLine().empty())
        fail("the end does not stay the end");
    file.close();
    return 0;
}
