// Feeds arbitrary bytes to the text-file reader through a real file descriptor and checks every
// line against a byte-at-a-time reading of the same rules; with the first byte's second bit set,
// the lines are appended one after another as descriptions are, under a ceiling a few bytes either
// side of what the text needs, which must fail exactly when the text needs more.
#include "content/exceptions.h"
#include "content/textfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Lines by the rules, stated as directly as possible: up to each LF, with every CR taken out,
// until a Ctrl-Z begins a line. (memchr keeps the long runs cheap under the fuzzer's tracing.)
std::vector<std::string> slowLines(const char *data, std::size_t size)
{
    std::vector<std::string> lines;
    const char *pos = data;
    const char *end = data + size;
    while (pos < end && *pos != 26) {
        const auto *lf = static_cast<const char *>(std::memchr(pos, '\n', end - pos));
        const char *lineEnd = lf ? lf : end;
        std::string line;
        while (pos < lineEnd) {
            const auto *cr = static_cast<const char *>(std::memchr(pos, '\r', lineEnd - pos));
            const char *pieceEnd = cr ? cr : lineEnd;
            line.append(pos, pieceEnd);
            pos = cr ? cr + 1 : lineEnd;
        }
        lines.push_back(std::move(line));
        pos = lf ? lf + 1 : end;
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
    // An odd first byte puts the input across the end of the reader's first block: the rest of
    // the block is filled with one long run of letters, a little more or less by the byte's value.
    std::vector<char> bytes;
    if (size > 0 && (data[0] & 1) != 0)
        bytes.assign(TextFile::BlockSize - (data[0] >> 1), 'x');
    bytes.insert(bytes.end(), data, data + size);

    static const int fd = ::memfd_create("fuzz_textfile", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        fail("cannot prepare the input file");
    static const DatabasePath path = DatabasePath::fixed("/proc/self/fd/" + std::to_string(fd));

    const std::vector<std::string> expected = slowLines(bytes.data(), bytes.size());
    TextFile file;
    if (size > 0 && (data[0] & 2) != 0) {
        // The bytes the reading needs: up to the Ctrl-Z that ends the text, or all of them.
        std::size_t pos = 0;
        while (pos < bytes.size() && bytes[pos] != 26) {
            const auto *lf =
                static_cast<const char *>(std::memchr(bytes.data() + pos, '\n', bytes.size() - pos));
            pos = lf ? static_cast<std::size_t>(lf - bytes.data()) + 1 : bytes.size();
        }
        const std::size_t needed = pos < bytes.size() ? pos + 1 : bytes.size();
        const std::size_t ceiling = needed + ((data[0] >> 2) & 7) - 4 + (needed < 4 ? 4 - needed : 0);
        file.setCeiling(ceiling);
        file.open(path);
        std::string joined, expectedJoined;
        for (const std::string &line : expected)
            expectedJoined += line + ' ';
        bool failed = false;
        try {
            while (!file.atEnd()) {
                file.appendLine(joined);
                joined += ' ';
            }
        } catch (const EInOutError &e) {
            if (e.errorCode() != WinError::FileTooLarge)
                fail("unexpected failure");
            failed = true;
        }
        if (failed != (needed > ceiling))
            fail("the ceiling fails the wrong text");
        if (!failed && joined != expectedJoined)
            fail("appended lines differ");
        file.close();
        return 0;
    }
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
