// Drawing the country page's pictures: a 640 by 378 map kept as 8-bit palette indices, drawn by
// the picture pane into a window-sized target at 1, 1.5 and 2 device pixels a pane pixel, beside
// two floors measured in the same run: the toolkit drawing the same palette picture (its general
// conversion), and a plain copy of the picture already in 32-bit pixels. Microseconds per paint,
// best of 5 rounds. With an argument "once" it paints once at ratio 1 and ends, for counting
// instructions (valgrind --tool=callgrind build/bench/bench/bench_picture once).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "browser/timage.h"

namespace {

using Clock = std::chrono::steady_clock;

Bitmap makeMap(int width, int height)
{
    std::mt19937 rng(7);
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.indexBits = 8;
    bitmap.indexStride = std::size_t((width + 3) & ~3);
    bitmap.indices.resize(bitmap.indexStride * std::size_t(height));
    for (int i = 0; i < 256; ++i)
        bitmap.colours.push_back(0xFF000000u | (rng() & 0xFFFFFFu));
    // Land and sea in runs, as a map has them.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.indices[std::size_t(y) * bitmap.indexStride + std::size_t(x)] =
                std::uint8_t(((x / 17) * 7 + (y / 13) * 3) & 0xFF);
    return bitmap;
}

template <class Paint> double bestOf(int rounds, int paints, Paint paint)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        for (int i = 0; i < paints; ++i)
            paint();
        best =
            std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - start).count() / paints);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool once = argc > 1 && std::strcmp(argv[1], "once") == 0;
    const QSize pane(640, 378);
    TImage image;
    image.resize(pane);
    image.setBitmap(makeMap(pane.width(), pane.height()));

    auto target = [&](qreal ratio) {
        QImage shot((QSizeF(pane) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::black);
        return shot;
    };
    if (once) {
        QImage shot = target(1);
        image.render(&shot, QPoint(), QRegion(image.rect()), QWidget::RenderFlags());
        return 0;
    }

    std::printf("Painting a 640x378 8-bit map: microseconds per paint (best of 5 rounds)\n");
    std::printf("%-6s %10s %12s %12s %9s\n", "ratio", "ours us", "Qt index us", "copy us", "vs Qt");
    const QImage indexed = image.picture();
    const QImage converted = indexed.convertToFormat(QImage::Format_RGB32);
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        QImage shot = target(ratio);
        const double ours = bestOf(
            5, 50, [&] { image.render(&shot, QPoint(), QRegion(image.rect()), QWidget::RenderFlags()); });
        auto floor = [&](const QImage &picture) {
            return bestOf(5, 50, [&] {
                QPainter painter(&shot);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, ratio != std::floor(ratio));
                painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pane)), picture);
            });
        };
        const double qt = floor(indexed);
        const double copy = floor(converted);
        std::printf("%-6.1f %10.1f %12.1f %12.1f %9.2f\n", ratio, ours, qt, copy, qt / ours);
    }
    return 0;
}
