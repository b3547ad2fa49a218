// The bitmap reader beside Qt's own BMP reader (QImage::loadFromData on the same bytes): time and
// memory for every picture kind of the BMP Suite and for pictures of the database's kinds and
// sizes; then the peak memory of reading a 16000x9000 map from its file, beside its pixels' size.
//
// Usage: bench_bitmap [BMP Suite folder] (default: the copy in the repository's tests/corpus).
#include "content/bitmap.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if __has_include(<QImage>)
#include <QByteArray>
#include <QImage>
#define BENCH_WITH_QT 1
#endif

// Every allocation of the process, Qt's included, is counted here, so that a decode's peak of heap
// memory can be read off: the C library's allocator underneath, its usable sizes summed.
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);
}

namespace heap {
std::size_t live = 0;
std::size_t peak = 0;

void *counted(void *p)
{
    if (p) {
        live += malloc_usable_size(p);
        peak = std::max(peak, live);
    }
    return p;
}
void uncount(void *p)
{
    if (p)
        live -= malloc_usable_size(p);
}

/// The most heap memory `work` held at once above what was held before it.
std::size_t peakOf(const std::function<void()> &work)
{
    const std::size_t before = live;
    peak = live;
    work();
    return peak - before;
}
} // namespace heap

extern "C" {
void *malloc(std::size_t n)
{
    return heap::counted(__libc_malloc(n));
}
void *calloc(std::size_t n, std::size_t size)
{
    return heap::counted(__libc_calloc(n, size));
}
void *realloc(void *p, std::size_t n)
{
    heap::uncount(p);
    return heap::counted(__libc_realloc(p, n));
}
void *memalign(std::size_t alignment, std::size_t n)
{
    return heap::counted(__libc_memalign(alignment, n));
}
void *aligned_alloc(std::size_t alignment, std::size_t n)
{
    return memalign(alignment, n);
}
int posix_memalign(void **out, std::size_t alignment, std::size_t n)
{
    void *p = memalign(alignment, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void free(void *p)
{
    heap::uncount(p);
    __libc_free(p);
}
}

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes &b, std::size_t at, std::uint16_t v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
void put32(Bytes &b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

// A BMP file with a 40-byte header around the given table and pixel bytes.
Bytes bmpFile(int width, int height, int bits, std::uint32_t compression, const Bytes &table,
              const Bytes &pixels)
{
    Bytes b(54);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, std::uint32_t(54 + table.size() + pixels.size()));
    put32(b, 10, std::uint32_t(54 + table.size()));
    put32(b, 14, 40);
    put32(b, 18, std::uint32_t(width));
    put32(b, 22, std::uint32_t(height));
    put16(b, 26, 1);
    put16(b, 28, std::uint16_t(bits));
    put32(b, 30, compression);
    put32(b, 34, std::uint32_t(pixels.size()));
    put32(b, 46, std::uint32_t(table.size() / 4));
    // Copied into place rather than inserted, which GCC 12 at -O3 takes for a write past the end
    // (-Warray-bounds). The big maps' pixels are written after the headers.
    b.resize(54 + table.size() + pixels.size());
    if (!table.empty())
        std::memcpy(b.data() + 54, table.data(), table.size());
    if (!pixels.empty())
        std::memcpy(b.data() + 54 + table.size(), pixels.data(), pixels.size());
    return b;
}

// A picture as palette indices, top row first, with its palette as 0xRRGGBB.
struct Indexed {
    int width, height;
    std::vector<std::uint8_t> index;
    std::vector<std::uint32_t> palette;
};

// A political map: countries as flat areas of a few colours, black borders, a sea.
Indexed makeMap(int width, int height)
{
    std::mt19937 rng(7);
    Indexed m{width, height, std::vector<std::uint8_t>(std::size_t(width) * height), {}};
    m.palette = {0x000000, 0x4060C0};
    for (int i = 0; i < 30; ++i)
        m.palette.push_back(0x808080u + (rng() & 0x3F3F3F) * 2);
    struct Seed {
        int x, y, colour;
    };
    std::vector<Seed> seeds;
    for (int i = 0; i < 60; ++i)
        seeds.push_back({int(rng() % width), int(rng() % height), int(2 + rng() % 30)});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int best = 0, second = 0, bestD = 1 << 30, secondD = 1 << 30;
            for (int i = 0; i < int(seeds.size()); ++i) {
                const int dx = x - seeds[i].x, dy = y - seeds[i].y, d = dx * dx + dy * dy;
                if (d < bestD) {
                    second = best, secondD = bestD;
                    best = i, bestD = d;
                } else if (d < secondD) {
                    second = i, secondD = d;
                }
            }
            (void)second;
            const bool sea = (x * 3 + y * 5) % 997 < 180 && x > width / 2;
            const bool border = std::sqrt(double(secondD)) - std::sqrt(double(bestD)) < 1.0;
            m.index[std::size_t(y) * width + x] = std::uint8_t(sea ? 1 : border ? 0 : seeds[best].colour);
        }
    return m;
}

Bytes tableOf(const std::vector<std::uint32_t> &palette)
{
    Bytes t;
    for (std::uint32_t c : palette)
        t.insert(t.end(), {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), 0});
    return t;
}

Bytes indexed8(const Indexed &m)
{
    const int stride = (m.width + 3) & ~3;
    Bytes px(std::size_t(stride) * m.height);
    for (int y = 0; y < m.height; ++y)
        std::memcpy(&px[std::size_t(m.height - 1 - y) * stride], &m.index[std::size_t(y) * m.width], m.width);
    return bmpFile(m.width, m.height, 8, 0, tableOf(m.palette), px);
}

// Run-length 8-bit as a usual writer makes it: runs of two or more, absolute runs between.
Bytes rle8(const Indexed &m)
{
    Bytes px;
    for (int y = m.height - 1; y >= 0; --y) {
        const std::uint8_t *row = &m.index[std::size_t(y) * m.width];
        int x = 0;
        while (x < m.width) {
            int run = 1;
            while (x + run < m.width && run < 255 && row[x + run] == row[x])
                ++run;
            if (run >= 2) {
                px.insert(px.end(), {std::uint8_t(run), row[x]});
                x += run;
                continue;
            }
            int lit = 1;
            while (x + lit < m.width && lit < 255 &&
                   (x + lit + 1 >= m.width || row[x + lit] != row[x + lit + 1]))
                ++lit;
            if (lit < 3) {
                for (int i = 0; i < lit; ++i)
                    px.insert(px.end(), {1, row[x + i]});
            } else {
                px.insert(px.end(), {0, std::uint8_t(lit)});
                px.insert(px.end(), row + x, row + x + lit);
                if (lit & 1)
                    px.push_back(0);
            }
            x += lit;
        }
        px.insert(px.end(), {0, 0});
    }
    px.insert(px.end(), {0, 1});
    return bmpFile(m.width, m.height, 8, 1, tableOf(m.palette), px);
}

Bytes rgb24(int width, int height, const std::function<std::uint32_t(int, int)> &colour)
{
    const int stride = (width * 3 + 3) & ~3;
    Bytes px(std::size_t(stride) * height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t *row = &px[std::size_t(height - 1 - y) * stride];
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, y);
            row[3 * x] = std::uint8_t(c);
            row[3 * x + 1] = std::uint8_t(c >> 8);
            row[3 * x + 2] = std::uint8_t(c >> 16);
        }
    }
    return bmpFile(width, height, 24, 0, {}, px);
}

// Best of several rounds, each long enough to time, in microseconds per call.
double timeOf(const std::function<void()> &work)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        int calls = 0;
        const auto start = Clock::now();
        auto now = start;
        do {
            work();
            ++calls;
            now = Clock::now();
        } while (now - start < std::chrono::milliseconds(40));
        best = std::min(best, std::chrono::duration<double, std::micro>(now - start).count() / calls);
    }
    return best;
}

volatile std::uint32_t sink;

Bytes readFile(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Case {
    std::string name;
    Bytes file;
};

// Time and heap peak of ours and Qt's on one picture, printed as a row; false where Qt was slower
// or needed more memory (or could not read it at all).
bool compare(const Case &c)
{
    const double ours = timeOf([&] { sink = std::uint32_t(decodeBitmap(c.file).width); });
    const std::size_t ourPeak = heap::peakOf([&] { sink = std::uint32_t(decodeBitmap(c.file).width); });
    const Bitmap decoded = decodeBitmap(c.file);
    const char *form = decoded.isIndexed() ? (decoded.indexBits == 1 ? "mono" : "index8") : "rgb32";
#ifdef BENCH_WITH_QT
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char *>(c.file.data()), qsizetype(c.file.size()));
    bool qtReads = false;
    const double qt = timeOf([&] {
        QImage image;
        qtReads = image.loadFromData(data, "BMP");
        sink = std::uint32_t(image.width());
    });
    const std::size_t qtPeak = heap::peakOf([&] {
        QImage image;
        image.loadFromData(data, "BMP");
        sink = std::uint32_t(image.width());
    });
    if (!qtReads) {
        std::printf("%-26s %9zu %-6s %9.1f %9s %7s %10zu %10s %7s\n", c.name.c_str(), c.file.size(), form,
                    ours, "-", "-", ourPeak, "-", "-");
        return true;
    }
    std::printf("%-26s %9zu %-6s %9.1f %9.1f %7.2f %10zu %10zu %7.2f\n", c.name.c_str(), c.file.size(), form,
                ours, qt, qt / ours, ourPeak, qtPeak, double(qtPeak) / double(ourPeak));
    return qt > ours && qtPeak > ourPeak;
#else
    std::printf("%-26s %9zu %-6s %9.1f %10zu\n", c.name.c_str(), c.file.size(), form, ours, ourPeak);
    return true;
#endif
}

// ---- A big map read from its file ----------------------------------------------------------------

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs `work` in a child process of its own and gives the child's peak resident memory above what
// it held when it began, in bytes, and the work's time in milliseconds.
struct Peak {
    double bytes = 0;
    double ms = 0;
};
Peak peakInChild(const std::function<void()> &work)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        const long before = residentKiB();
        const auto start = std::chrono::steady_clock::now();
        work();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const Peak peak{double(usage.ru_maxrss - before) * 1024, ms};
        if (write(pipeFds[1], &peak, sizeof peak) != sizeof peak)
            _exit(1);
        _exit(0);
    }
    close(pipeFds[1]);
    Peak peak;
    if (read(pipeFds[0], &peak, sizeof peak) != sizeof peak)
        peak = {};
    close(pipeFds[0]);
    waitpid(pid, nullptr, 0);
    return peak;
}

// A 16000x9000 political map as the file of its kind, written a row at a time.
void writeBigMap(const std::string &path, int bits, bool rle)
{
    const int width = 16000, height = 9000;
    std::vector<std::uint32_t> palette = {0x000000, 0x4060C0};
    std::mt19937 rng(5);
    for (int i = 0; i < 30; ++i)
        palette.push_back(0x808080u + (rng() & 0x3F3F3F) * 2);
    auto indexAt = [&](int x, int y) {
        const int cx = (x + (y / 7) % 40) / 530, cy = (y + (x / 11) % 30) / 410;
        if ((x + (y / 7) % 40) % 530 == 0 || (y + (x / 11) % 30) % 410 == 0)
            return 0;
        return (cx * 7 + cy * 13) % 9 == 0 ? 1 : 2 + (cx * 5 + cy * 3) % 30;
    };
    Bytes table = bits == 8 ? tableOf(palette) : Bytes();
    Bytes header = bmpFile(width, height, bits, rle ? 1 : 0, table, {});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(header.data()), std::streamsize(header.size()));
    Bytes row;
    for (int y = height - 1; y >= 0; --y) {
        row.clear();
        if (rle) {
            for (int x = 0; x < width;) {
                int run = 1;
                while (x + run < width && run < 255 && indexAt(x + run, y) == indexAt(x, y))
                    ++run;
                row.insert(row.end(), {std::uint8_t(run), std::uint8_t(indexAt(x, y))});
                x += run;
            }
            row.insert(row.end(), {0, std::uint8_t(y == 0 ? 1 : 0)});
        } else {
            for (int x = 0; x < width; ++x) {
                const int i = indexAt(x, y);
                if (bits == 8) {
                    row.push_back(std::uint8_t(i));
                } else {
                    const std::uint32_t c = palette[std::size_t(i)];
                    row.insert(row.end(), {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16)});
                }
            }
            row.resize((row.size() + 3) & ~std::size_t(3), 0);
        }
        out.write(reinterpret_cast<const char *>(row.data()), std::streamsize(row.size()));
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::string source = __FILE__;
    const std::filesystem::path suite = argc > 1
        ? std::filesystem::path(argv[1])
        : std::filesystem::path(source.substr(0, source.rfind('/'))) / "../tests/corpus/bmpsuite";

    std::vector<Case> cases;
    if (std::filesystem::is_directory(suite / "g")) {
        std::vector<std::filesystem::path> files;
        for (const auto &entry : std::filesystem::directory_iterator(suite / "g"))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto &file : files)
            cases.push_back({"g/" + file.filename().string(), readFile(file)});
    } else {
        std::printf("no BMP Suite at %s: its kinds are left out\n", suite.c_str());
    }
    const Indexed map = makeMap(640, 378);
    cases.push_back({"map 640x378 24-bit", rgb24(640, 378, [&](int x, int y) {
                         return map.palette[map.index[std::size_t(y) * 640 + x]];
                     })});
    cases.push_back({"map 640x378 8-bit", indexed8(map)});
    cases.push_back({"map 640x378 RLE8", rle8(map)});
    cases.push_back({"flag 300x200 24-bit", rgb24(300, 200, [](int x, int y) {
                         const int dx = x - 150, dy = y - 100;
                         if (dx * dx + dy * dy < 40 * 40)
                             return 0xE0C020u;
                         return y < 67 ? 0xFFFFFFu : y < 133 ? 0x0039A6u : 0xD52B1Eu;
                     })});
    std::mt19937 rng(11);
    cases.push_back({"photo 4000x3000 24-bit", rgb24(4000, 3000, [&](int x, int y) {
                         return std::uint32_t((x * 255 / 4000) << 16 | (y * 255 / 3000) << 8 |
                                              (rng() & 0xFF));
                     })});

    std::printf("Decoding from memory: microseconds per decode (best of 5 rounds) and the most heap memory\n"
                "held at once, ours and Qt's QImage::loadFromData; ratios above 1 are ours ahead.\n");
    std::printf("%-26s %9s %-6s %9s %9s %7s %10s %10s %7s\n", "picture", "bytes", "form", "ours us", "Qt us",
                "time", "ours mem", "Qt mem", "memory");
    int behind = 0;
    for (const Case &c : cases)
        behind += compare(c) ? 0 : 1;
    std::printf("%d of %zu pictures where Qt is as fast or as small\n\n", behind, cases.size());

    // The map's file is read from disk (the page cache, after writing it): its pixels are all a
    // picture needs, and the floor is a buffer of their size filled by hand.
    const std::string dir =
        std::filesystem::temp_directory_path() / ("bench-bitmap-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const struct {
        const char *name;
        int bits;
        bool rle;
        double pixelBytes;
    } maps[] = {
        {"16000x9000 8-bit", 8, false, 16000.0 * 9000},
        {"16000x9000 RLE8", 8, true, 16000.0 * 9000},
        {"16000x9000 24-bit", 24, false, 16000.0 * 9000 * 4},
    };
    std::printf("Reading a big map from its file: peak resident memory above the process's own, beside\n"
                "the decoded pixels' size (the floor fills a buffer of that size by hand).\n");
    std::printf("%-20s %10s %10s %10s %9s %9s %9s %9s\n", "map", "file MiB", "pixels MiB", "peak MiB",
                "peak/px", "floor/px", "load ms", "floor ms");
    for (const auto &m : maps) {
        const std::string path = dir + "/map.bmp";
        writeBigMap(path, m.bits, m.rle);
        const double fileBytes = double(std::filesystem::file_size(path));
        // The floor first: the first of the two may find memory to compact after the file was written.
        const Peak floor = peakInChild([&] {
            PixelBuffer pixels(std::size_t(m.pixelBytes / 4));
            std::memset(pixels.data(), 0x55, pixels.size() * 4);
            sink = pixels[pixels.size() / 2];
        });
        const Peak load = peakInChild([&] {
            const Bitmap b = loadBitmapFile(DatabasePath::fixed(path));
            sink = b.pixel(b.width / 2, b.height / 2);
        });
        std::printf("%-20s %10.1f %10.1f %10.1f %9.3f %9.3f %9.1f %9.1f\n", m.name, fileBytes / 1048576,
                    m.pixelBytes / 1048576, load.bytes / 1048576, load.bytes / m.pixelBytes,
                    floor.bytes / m.pixelBytes, load.ms, floor.ms);
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(dir);
#ifndef BENCH_WITH_QT
    std::printf("built without Qt Gui: no comparison with QImage\n");
#endif
    return 0;
}
