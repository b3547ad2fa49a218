// Reading speed of the text-file reader beside std::getline and beside the limit (one read() of the
// whole file and a memchr scan for line ends), lines read one by one or appended into one text as
// descriptions are, and the cost of a lookup that misses the exact case.
// Data is generated under /tmp on the first run and kept for later runs.
#include "content/cp1251.h"
#include "content/dbpath.h"
#include "content/textfile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t FileSize = 100u * 1024 * 1024;

// Short lines of Windows-1251 letters, 1 to 30 bytes, as a catalogue or description holds them.
fs::path makeTextFile(const char *name, const char *lineEnd)
{
    const fs::path path = fs::temp_directory_path() / name;
    if (fs::exists(path) && fs::file_size(path) >= FileSize)
        return path;
    std::mt19937 random(1);
    std::uniform_int_distribution<int> length(1, 30);
    std::uniform_int_distribution<int> letter(0xC0, 0xFF);
    std::string text;
    text.reserve(FileSize + 64);
    while (text.size() < FileSize) {
        for (int n = length(random); n > 0; --n)
            text += static_cast<char>(letter(random));
        text += lineEnd;
    }
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    return path;
}

struct Result {
    std::size_t lines = 0;
    std::size_t bytes = 0;
};

double bestSeconds(const std::function<Result()> &run, Result &result)
{
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        result = run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void compareReaders(const char *title, const fs::path &path)
{
    const std::string native = path.string();
    std::vector<char> whole(fs::file_size(path));
    std::memset(whole.data(), 1, whole.size()); // the limit gets its pages ready beforehand

    Result limit, textFile, textFileAppended, getline;
    const double limitSeconds = bestSeconds(
        [&] {
            Result r;
            const int fd = ::open(native.c_str(), O_RDONLY);
            const ssize_t got = ::read(fd, whole.data(), whole.size());
            ::close(fd);
            const char *p = whole.data();
            const char *end = p + std::max<ssize_t>(got, 0);
            while (p < end) {
                const auto *lf = static_cast<const char *>(std::memchr(p, '\n', end - p));
                const char *lineEnd = lf ? lf : end;
                r.bytes += lineEnd - p;
                ++r.lines;
                p = lineEnd + 1;
            }
            return r;
        },
        limit);
    const double textFileSeconds = bestSeconds(
        [&] {
            Result r;
            TextFile file;
            file.setCeiling(whole.size());
            file.open(DatabasePath::fixed(native));
            while (!file.atEnd()) {
                r.bytes += file.readLine().size();
                ++r.lines;
            }
            file.close();
            return r;
        },
        textFile);
    std::string joined;
    const double appendedSeconds = bestSeconds(
        [&] {
            Result r;
            TextFile file;
            file.setCeiling(whole.size());
            file.open(DatabasePath::fixed(native));
            joined.clear();
            joined.reserve(file.fileSize() + 1);
            while (!file.atEnd()) {
                file.appendLine(joined);
                joined += ' ';
                ++r.lines;
            }
            r.bytes = joined.size() - r.lines;
            file.close();
            return r;
        },
        textFileAppended);
    const double getlineSeconds = bestSeconds(
        [&] {
            Result r;
            std::ifstream in(native, std::ios::binary);
            std::string line;
            while (std::getline(in, line)) {
                r.bytes += line.size();
                ++r.lines;
            }
            return r;
        },
        getline);

    const double megabytes = static_cast<double>(whole.size()) / (1024 * 1024);
    std::printf("%s: %zu lines, %.0f MB\n", title, textFile.lines, megabytes);
    std::printf("  read()+memchr (limit) %7.1f ms  %6.0f MB/s\n", limitSeconds * 1e3,
                megabytes / limitSeconds);
    std::printf("  TextFile              %7.1f ms  %6.0f MB/s  %.2f of the limit\n", textFileSeconds * 1e3,
                megabytes / textFileSeconds, limitSeconds / textFileSeconds);
    std::printf("  TextFile, appended    %7.1f ms  %6.0f MB/s  %.2f of the limit (lines joined as "
                "descriptions are)\n",
                appendedSeconds * 1e3, megabytes / appendedSeconds, limitSeconds / appendedSeconds);
    std::printf("  std::getline          %7.1f ms  %6.0f MB/s  %.2f of the limit\n", getlineSeconds * 1e3,
                megabytes / getlineSeconds, limitSeconds / getlineSeconds);
    std::printf("  TextFile is %.2f (appended: %.2f) times as fast as std::getline\n",
                getlineSeconds / textFileSeconds, getlineSeconds / appendedSeconds);
    if (textFile.lines != limit.lines || textFile.lines != getline.lines ||
        textFileAppended.bytes != textFile.bytes)
        std::printf("  (line counts differ: %zu, %zu, %zu)\n", limit.lines, textFile.lines, getline.lines);
}

void lookups()
{
    const fs::path root = fs::temp_directory_path() / "stranarium-bench-lookup";
    const fs::path folder = root / "database" / "страны";
    fs::create_directories(folder);
    auto nameOf = [](int i) { return "Страна " + std::to_string(1000 + i); };
    for (int i = 0; i < 1000; ++i) {
        const fs::path file = folder / (nameOf(i) + ".txt");
        if (!fs::exists(file))
            std::ofstream(file) << "x";
    }
    const fs::path previous = fs::current_path();
    fs::current_path(root);

    std::vector<std::string> mismatched, exact;
    for (int i = 0; i < 10000; ++i) {
        const std::string name = nameOf((i * 7919) % 1000);
        exact.push_back(*utf8ToCp1251("database\\страны\\" + name + ".txt"));
        mismatched.push_back(*utf8ToCp1251("DataBase\\Страны\\" + name + ".TXT"));
        // Every letter of the name in capitals, so the exact name is never there.
        std::string &m = mismatched.back();
        for (std::size_t k = 16; k < m.size(); ++k) {
            const auto c = static_cast<unsigned char>(m[k]);
            if (c >= 0xE0)
                m[k] = static_cast<char>(c - 0x20);
        }
    }
    auto run = [](const std::vector<std::string> &paths) {
        std::size_t found = 0;
        const auto start = Clock::now();
        for (const std::string &p : paths)
            found += resolveDatabasePath(DatabasePath(p, 16)).error == WinError::Success;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return std::pair(seconds * 1e6 / static_cast<double>(paths.size()), found);
    };
    const auto [mismatchedUs, mismatchedFound] = run(mismatched);
    const auto [exactUs, exactFound] = run(exact);
    std::printf("lookups in a folder of 1000 files (10000 each):\n");
    std::printf("  case-mismatched  %8.1f us per lookup (%zu found)\n", mismatchedUs, mismatchedFound);
    std::printf("  exact case       %8.1f us per lookup (%zu found)\n", exactUs, exactFound);
    fs::current_path(previous);
}

} // namespace

int main()
{
    compareReaders("CR LF lines", makeTextFile("stranarium-bench-crlf.txt", "\r\n"));
    compareReaders("LF lines", makeTextFile("stranarium-bench-lf.txt", "\n"));
    lookups();
    return 0;
}
