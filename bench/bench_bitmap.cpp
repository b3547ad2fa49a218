// Decoding speed of the bitmap reader on pictures of the database's kinds and sizes, beside Qt's
// own BMP reader on the same bytes and beside a plain copy of the pixel bytes.
#include "content/bitmap.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#if __has_include(<QImage>)
#include <QByteArray>
#include <QImage>
#define BENCH_WITH_QT 1
#endif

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
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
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
    struct Seed { int x, y, colour; };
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
            while (x + lit < m.width && lit < 255 && (x + lit + 1 >= m.width || row[x + lit] != row[x + lit + 1]))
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
    for (int round = 0; round < 7; ++round) {
        int calls = 0;
        const auto start = Clock::now();
        auto now = start;
        do {
            work();
            ++calls;
            now = Clock::now();
        } while (now - start < std::chrono::milliseconds(60));
        best = std::min(best, std::chrono::duration<double, std::micro>(now - start).count() / calls);
    }
    return best;
}

volatile std::uint32_t sink;

} // namespace

int main()
{
    const Indexed map = makeMap(640, 378);
    struct Case {
        const char *name;
        Bytes file;
        bool uncompressed24;
    };
    std::vector<Case> cases;
    cases.push_back({"map 640x378 24-bit", rgb24(640, 378, [&](int x, int y) {
                         return map.palette[map.index[std::size_t(y) * 640 + x]];
                     }), true});
    cases.push_back({"map 640x378 8-bit", indexed8(map), false});
    cases.push_back({"map 640x378 RLE8", rle8(map), false});
    cases.push_back({"flag 300x200 24-bit", rgb24(300, 200, [](int x, int y) {
                         const int dx = x - 150, dy = y - 100;
                         if (dx * dx + dy * dy < 40 * 40)
                             return 0xE0C020u;
                         return y < 67 ? 0xFFFFFFu : y < 133 ? 0x0039A6u : 0xD52B1Eu;
                     }), true});
    std::mt19937 rng(11);
    cases.push_back({"photo 4000x3000 24-bit", rgb24(4000, 3000, [&](int x, int y) {
                         return std::uint32_t((x * 255 / 4000) << 16 | (y * 255 / 3000) << 8 | (rng() & 0xFF));
                     }), true});

    std::printf("Microseconds per decode (best of 7 rounds); memcpy copies the file's pixel bytes.\n");
    std::printf("%-24s %9s %9s %9s %9s %9s %8s %8s %8s\n", "picture", "bytes", "ours", "Qt", "Qt+32bit",
                "memcpy", "Qt/ours", "Qt32/us", "us/cpy");
    for (const Case &c : cases) {
        const std::size_t pixelStart = c.file[10] | c.file[11] << 8 | c.file[12] << 16 | std::size_t(c.file[13]) << 24;
        const std::size_t pixelBytes = c.file.size() - pixelStart;
        const double ours = timeOf([&] { sink = decodeBitmap(c.file).pixels[0]; });
        Bytes copy(pixelBytes);
        const double copied = timeOf([&] {
            std::memcpy(copy.data(), c.file.data() + pixelStart, pixelBytes);
            sink = copy[pixelBytes / 2];
        });
        double qt = 0, qt32 = 0;
#ifdef BENCH_WITH_QT
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(c.file.data()),
                                                        qsizetype(c.file.size()));
        qt = timeOf([&] {
            QImage image;
            image.loadFromData(data, "BMP");
            sink = image.pixel(0, 0);
        });
        // The same bytes to the same 32-bit pixels: Qt keeps 8-bit pictures indexed unless asked.
        qt32 = timeOf([&] {
            QImage image;
            image.loadFromData(data, "BMP");
            image = image.convertToFormat(QImage::Format_RGB32);
            sink = image.pixel(0, 0);
        });
#endif
        char copyRatio[16] = "-";
        if (c.uncompressed24)
            std::snprintf(copyRatio, sizeof copyRatio, "%.2f", ours / copied);
        std::printf("%-24s %9zu %9.1f %9.1f %9.1f %9.1f %8.2f %8.2f %8s\n", c.name, c.file.size(), ours, qt,
                    qt32, copied, qt / ours, qt32 / ours, copyRatio);
    }
#ifndef BENCH_WITH_QT
    std::printf("built without Qt Gui: no comparison with QImage\n");
#endif
    return 0;
}
