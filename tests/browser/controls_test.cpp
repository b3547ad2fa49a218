// The main window's own controls on their own: the picture pane's placement, the toggle
// button's picture (on a scaled screen too), the player's bevel and the hand-moved clock.

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "browser/tbitbtn.h"
#include "browser/tclock.h"
#include "browser/timage.h"
#include "browser/tmediaplayer.h"

using namespace Qt::StringLiterals;

namespace {

// A picture whose every pixel tells its own coordinates.
Bitmap coordinatePicture(int width, int height)
{
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                0xFF000000u | std::uint32_t(x) << 12 | std::uint32_t(y);
    return bitmap;
}

QPoint coordinatesOf(QRgb pixel)
{
    return {int((pixel >> 12) & 0xFFF), int(pixel & 0xFFF)};
}

// The smallest rectangle holding every pixel for which `test` holds, inside `area`.
template <class Test> QRect boxOf(const QImage &image, const QRect &area, Test test)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Checks a shot taken at `ratio` device pixels a logical pixel, filled with `marker` beforehand, in
// which a picture of `size` pixels was drawn with its top left at `origin` (logical) over the part
// `drawn` (logical) of the shot. A picture pixel is a logical pixel: at a whole ratio every picture
// pixel is a block of device pixels of exactly its colour; at a fractional one, every device pixel
// well inside the picture is a blend of the picture pixels around it. Outside, the marker shows.
template <class Colour>
void checkScaledPicture(const QImage &shot, qreal ratio, QPoint origin, QSize size, const QRect &drawn,
                        QRgb marker, Colour colourAt)
{
    const bool whole = ratio == std::floor(ratio);
    const QRectF drawnDevice(QPointF(drawn.topLeft()) * ratio, QSizeF(drawn.size()) * ratio);
    const QRectF pictureDevice(QPointF(origin) * ratio, QSizeF(size) * ratio);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRectF pixel(x, y, 1, 1);
            // Device pixels that the painted part or the picture only partly cover may go either way.
            if (drawnDevice.intersects(pixel) && !drawnDevice.contains(pixel))
                continue;
            if (pictureDevice.intersects(pixel) && !pictureDevice.contains(pixel))
                continue;
            const QRgb got = shot.pixel(x, y);
            const auto fail = [&](const QString &why) {
                QFAIL(qPrintable(QStringLiteral("device pixel (%1, %2) at ratio %3: %4 %5")
                                     .arg(x)
                                     .arg(y)
                                     .arg(ratio)
                                     .arg(got, 0, 16)
                                     .arg(why)));
            };
            if (!drawnDevice.contains(pixel) || !pictureDevice.contains(pixel)) {
                if (got != marker)
                    fail(QStringLiteral("where nothing is drawn"));
                continue;
            }
            // Where the device pixel's centre lies on the picture.
            const QPointF at = (QPointF(x + 0.5, y + 0.5) - pictureDevice.topLeft()) / ratio;
            if (whole) {
                const QRgb expected = colourAt(int(at.x()), int(at.y()));
                if (got != expected)
                    fail(QStringLiteral("not %1").arg(expected, 0, 16));
                continue;
            }
            const int left = std::clamp(int(std::floor(at.x() - 0.5)), 0, size.width() - 1);
            const int top = std::clamp(int(std::floor(at.y() - 0.5)), 0, size.height() - 1);
            int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
            for (int dy = 0; dy <= 1; ++dy)
                for (int dx = 0; dx <= 1; ++dx) {
                    const QRgb c = colourAt(std::min(left + dx, size.width() - 1),
                                            std::min(top + dy, size.height() - 1));
                    const int channels[3] = {qRed(c), qGreen(c), qBlue(c)};
                    for (int i = 0; i < 3; ++i) {
                        low[i] = std::min(low[i], channels[i]);
                        high[i] = std::max(high[i], channels[i]);
                    }
                }
            const int channels[3] = {qRed(got), qGreen(got), qBlue(got)};
            for (int i = 0; i < 3; ++i)
                if (channels[i] < low[i] - 2 || channels[i] > high[i] + 2)
                    fail(QStringLiteral("is no blend of the picture pixels around (%1, %2)")
                             .arg(left)
                             .arg(top));
        }
}

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    void pictureIsPlacedUnscaled_data()
    {
        QTest::addColumn<QSize>("pane");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("center");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("map larger than its pane")
            << QSize(640, 378) << QSize(700, 400) << false << QPoint(0, 0);
        QTest::newRow("map smaller than its pane")
            << QSize(640, 378) << QSize(300, 200) << false << QPoint(0, 0);
        QTest::newRow("flag 20 wider") << QSize(300, 345) << QSize(320, 345) << true << QPoint(-10, 0);
        QTest::newRow("odd difference, smaller")
            << QSize(300, 345) << QSize(101, 100) << true << QPoint(99, 122);
        QTest::newRow("odd difference, larger truncates toward zero")
            << QSize(287, 353) << QSize(300, 360) << true << QPoint(-6, -3);
    }

    void pictureIsPlacedUnscaled()
    {
        QFETCH(QSize, pane);
        QFETCH(QSize, picture);
        QFETCH(bool, center);
        QFETCH(QPoint, origin);
        QWidget parent;
        parent.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0, 0, 128));
        parent.setPalette(palette);
        parent.resize(pane);
        TImage image(&parent);
        image.setCenter(center);
        image.resize(pane);
        image.setBitmap(coordinatePicture(picture.width(), picture.height()));
        QCOMPARE(image.pictureOrigin(), origin);

        const QImage shot = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.size(), pane);
        for (const QPoint p : {QPoint(0, 0), QPoint(pane.width() - 1, pane.height() - 1),
                               QPoint(pane.width() / 2, pane.height() / 3)}) {
            const QPoint source = p - origin;
            const QRgb pixel = shot.pixel(p);
            if (QRect(QPoint(0, 0), picture).contains(source))
                QCOMPARE(coordinatesOf(pixel), source); // drawn one to one
            else
                QCOMPARE(QColor(pixel), QColor(0, 0, 128)); // the parent shows through
        }
    }

    // A picture pixel is a logical pixel at the screen's scale (the test also runs at 1.5 and 2
    // device pixels a logical pixel): the picture fills as much of the pane as it does unscaled.
    void truecolourPictureGrowsWithThePane_data()
    {
        QTest::addColumn<QSize>("pane");
        QTest::addColumn<bool>("center");
        QTest::newRow("map, smaller than its pane") << QSize(80, 40) << false;
        QTest::newRow("flag, centred with an odd difference") << QSize(40, 17) << true;
    }

    void truecolourPictureGrowsWithThePane()
    {
        QFETCH(QSize, pane);
        QFETCH(bool, center);
        const QSize size(31, 9);
        // Far apart colours for neighbours, so that a blend is told from either.
        Bitmap bitmap;
        bitmap.width = size.width();
        bitmap.height = size.height();
        auto colourAt = [](int x, int y) {
            return qRgb((x * 37) % 256, (y * 71) % 256, ((x + y) % 2) * 255);
        };
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                bitmap.pixels.push_back(colourAt(x, y));
        TImage image;
        image.setCenter(center);
        image.resize(pane);
        image.setBitmap(std::move(bitmap));
        const qreal ratio = image.devicePixelRatioF();
        const QRgb marker = qRgb(0xFF, 0x00, 0xFF);
        QImage shot((QSizeF(pane) * ratio).toSize(), QImage::Format_RGB32);
        shot.setDevicePixelRatio(ratio);
        shot.fill(marker);
        image.render(&shot, QPoint(), QRegion(image.rect()), QWidget::RenderFlags());
        checkScaledPicture(shot, ratio, image.pictureOrigin(), size, image.rect(), marker, colourAt);
    }

    void emptyPictureLeavesThePaneEmpty()
    {
        TImage image;
        image.setBitmap(coordinatePicture(5, 5));
        image.setBitmap(Bitmap{});
        QVERIFY(image.picture().isNull());
    }

    void palettePictureIsDrawnThroughItsColourTable_data()
    {
        QTest::addColumn<unsigned>("indexBits");
        QTest::addColumn<QSize>("pane");
        QTest::addColumn<bool>("center");
        QTest::addColumn<QRect>("repainted"); // in pane coordinates; empty for the whole pane
        for (const unsigned bits : {8u, 1u}) {
            const QByteArray kind = bits == 8 ? "8-bit" : "1-bit";
            QTest::newRow(kind + ", whole") << bits << QSize(37, 3) << false << QRect();
            // The picture hangs over both sides of a narrower pane; only a part is repainted.
            QTest::newRow(kind + ", centred and clipped, a part repainted")
                << bits << QSize(20, 2) << true << QRect(3, 0, 10, 2);
            QTest::newRow(kind + ", centred in a larger pane") << bits << QSize(41, 7) << true << QRect();
        }
    }

    void palettePictureIsDrawnThroughItsColourTable()
    {
        QFETCH(unsigned, indexBits);
        QFETCH(QSize, pane);
        QFETCH(bool, center);
        QFETCH(QRect, repainted);
        // 37 by 3 pixels, index (x + y) % 2 (or % 4), each colour telling its index.
        const int width = 37, height = 3;
        const unsigned colours = indexBits == 1 ? 2 : 4;
        Bitmap bitmap;
        bitmap.width = width;
        bitmap.height = height;
        bitmap.indexBits = indexBits;
        bitmap.indexStride = indexBits == 1 ? 8 : 40;
        bitmap.indices.assign(bitmap.indexStride * height, 0);
        for (unsigned i = 0; i < colours; ++i)
            bitmap.colours.push_back(0xFF000000u | (0x40u * (i + 1)) << 16 | 0x0000FFu * (i & 1));
        auto indexAt = [&](int x, int y) { return unsigned(x + y) % colours; };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t *row = bitmap.indices.data() + std::size_t(y) * bitmap.indexStride;
                if (indexBits == 1)
                    row[x / 8] |= std::uint8_t(indexAt(x, y) << (7 - x % 8));
                else
                    row[x] = std::uint8_t(indexAt(x, y));
            }
        const std::vector<std::uint32_t> table = bitmap.colours;
        const std::uint8_t *indices = bitmap.indices.data();

        TImage image;
        image.setCenter(center);
        image.resize(pane);
        image.setBitmap(std::move(bitmap));
        QCOMPARE(int(image.picture().format()),
                 indexBits == 1 ? int(QImage::Format_Mono) : int(QImage::Format_Indexed8));
        QCOMPARE(image.picture().constBits(), indices); // a view of the decoded indices, no copy

        // Painted onto a marker colour, which shows wherever nothing was drawn, at the screen's
        // scale (the test runs at 1, 1.5 and 2 device pixels a pane pixel): a picture pixel is a
        // pane pixel whatever the scale.
        const qreal ratio = image.devicePixelRatioF();
        const QRgb marker = qRgb(0xFF, 0x00, 0xFF);
        QImage shot((QSizeF(pane) * ratio).toSize(), QImage::Format_RGB32);
        shot.setDevicePixelRatio(ratio);
        shot.fill(marker);
        const QRect region = repainted.isEmpty() ? image.rect() : repainted;
        image.render(&shot, region.topLeft(), QRegion(region), QWidget::RenderFlags());

        checkScaledPicture(shot, ratio, image.pictureOrigin(), QSize(width, height), region, marker,
                           [&](int x, int y) { return QRgb(table[indexAt(x, y)]); });
    }

    void toggleGlyphHasItsBoxes()
    {
        const QImage glyph(QStringLiteral(":/browser/BITBTN1.bmp"));
        QCOMPARE(glyph.size(), QSize(129, 186));
        const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0), blue = qRgb(0, 0, 255);
        auto is = [](QRgb colour) {
            return [colour](QRgb p) { return (p & 0xFFFFFF) == (colour & 0xFFFFFF); };
        };
        const QRect whole(0, 0, 129, 186);
        // Nothing but white, black and blue.
        QVERIFY(boxOf(glyph, whole, [&](QRgb p) {
                    return !is(white)(p) && !is(black)(p) && !is(blue)(p);
                }).isNull());
        QCOMPARE(boxOf(glyph, whole, is(blue)), QRect(QPoint(50, 56), QPoint(63, 111)));
        QCOMPARE(boxOf(glyph, QRect(0, 0, 129, 52), is(black)), QRect(QPoint(39, 36), QPoint(77, 48)));
        QCOMPARE(boxOf(glyph, QRect(0, 52, 129, 81), is(black)), QRect(QPoint(16, 119), QPoint(109, 128)));
        QCOMPARE(boxOf(glyph, QRect(0, 133, 129, 53), is(black)), QRect(QPoint(32, 137), QPoint(86, 143)));

        // The bottom-left colour is transparent: the button's face shows around the words.
        TBitBtn button;
        button.setGlyph(QPixmap::fromImage(glyph));
        const QImage &masked = button.maskedGlyph();
        QCOMPARE(qAlpha(masked.pixel(0, 185)), 0);
        QCOMPARE(qAlpha(masked.pixel(5, 5)), 0);
        QCOMPARE(qAlpha(masked.pixel(56, 80)), 255);
    }

    // A picture pixel is a button pixel at the screen's scale (the test also runs at 1.5 and 2):
    // the arrow covers as much of the button as it does unscaled.
    void toggleGlyphGrowsWithTheButton()
    {
        TBitBtn button;
        button.resize(129, 186);
        button.setGlyph(QPixmap(QStringLiteral(":/browser/BITBTN1.bmp")));
        QCOMPARE(button.glyphRect(), QRect(0, 0, 129, 186));
        const qreal ratio = button.devicePixelRatioF();
        QImage shot((QSizeF(button.size()) * ratio).toSize(), QImage::Format_ARGB32);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::transparent);
        button.render(&shot);
        const QRect arrow = boxOf(shot, shot.rect(),
                                  [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 100 && qGreen(p) < 100; });
        const QRectF expected(50 * ratio, 56 * ratio, 14 * ratio, 56 * ratio);
        QVERIFY2(std::abs(arrow.left() - expected.left()) <= 1 &&
                     std::abs(arrow.top() - expected.top()) <= 1 &&
                     std::abs(arrow.right() + 1 - expected.right()) <= 1 &&
                     std::abs(arrow.bottom() + 1 - expected.bottom()) <= 1,
                 qPrintable(QStringLiteral("arrow at %1,%2 %3x%4 device pixels")
                                .arg(arrow.x())
                                .arg(arrow.y())
                                .arg(arrow.width())
                                .arg(arrow.height())));
    }

    // At two device pixels a button pixel, every picture pixel is a 2 by 2 block: the arrow is
    // pure blue or face, nothing in between.
    void toggleGlyphIsSharpOnAScaledScreen()
    {
        TBitBtn button;
        button.resize(129, 186);
        button.setGlyph(QPixmap(QStringLiteral(":/browser/BITBTN1.bmp")));
        QImage shot(button.size() * 2, QImage::Format_ARGB32);
        shot.setDevicePixelRatio(2);
        shot.fill(Qt::transparent);
        button.render(&shot);
        const QImage &glyph = button.maskedGlyph();
        const QRgb blue = qRgb(0, 0, 255);
        for (int y = 56; y <= 111; ++y)
            for (int x = 50; x <= 63; ++x) {
                const bool opaque = qAlpha(glyph.pixel(x, y)) == 255;
                for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
                    const QRgb drawn = shot.pixel(2 * x + d.x(), 2 * y + d.y());
                    // Around the arrow the button's own face, which has a shading of its own.
                    QVERIFY2(opaque ? drawn == blue : qBlue(drawn) - qRed(drawn) < 40,
                             qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
                }
            }
    }

    // Each raised player button: the frame all round, the light line right inside it at the top
    // and left, the shadow line right inside it at the bottom and right, and face within; at the
    // screen's scale too (the test also runs at 1.5 and 2), up to the last device pixel.
    void playerButtonsBevelLiesRightInsideTheFrame()
    {
        TMediaPlayer player;
        player.resize(85, 35);
        const QImage shot = player.grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        // The device pixel at the middle of a player pixel.
        const auto at = [&](int x, int y) {
            return shot.pixel(int((x + 0.5) * ratio), int((y + 0.5) * ratio));
        };
        const QPalette &pal = player.palette();
        const QRgb frame = pal.color(QPalette::Active, QPalette::Shadow).rgb();
        const QRgb light = pal.color(QPalette::Active, QPalette::Light).rgb();
        const QRgb shadow = pal.color(QPalette::Active, QPalette::Dark).rgb();
        const QRgb face = pal.color(QPalette::Active, QPalette::Button).rgb();
        for (int b = 0; b < 3; ++b) {
            const int left = 28 * b, right = left + 28;
            const QString which = QStringLiteral("button %1").arg(b);
            for (int y = 0; y < 35; ++y) {
                QCOMPARE(at(left, y), frame);
                QCOMPARE(at(right, y), frame);
            }
            for (int x = left; x <= right; ++x) {
                QCOMPARE(at(x, 0), frame);
                QCOMPARE(at(x, 34), frame);
            }
            for (int y = 2; y <= 32; ++y) {
                QVERIFY2(at(left + 1, y) == light, qPrintable(which));
                QVERIFY2(at(right - 1, y) == shadow, qPrintable(which));
                QVERIFY2(at(right - 2, y) == face, qPrintable(which));
            }
            for (int x = left + 2; x <= right - 2; ++x) {
                QVERIFY2(at(x, 1) == light, qPrintable(which));
                QVERIFY2(at(x, 33) == shadow, qPrintable(which));
                QVERIFY2(at(x, 32) == face, qPrintable(which));
            }
        }
        // The frame reaches the player's last device column and row.
        for (int y = 0; y < shot.height(); ++y)
            QVERIFY2(shot.pixel(shot.width() - 1, y) == frame, qPrintable(QStringLiteral("row %1").arg(y)));
        for (int x = 0; x < shot.width(); ++x)
            QVERIFY2(shot.pixel(x, shot.height() - 1) == frame,
                     qPrintable(QStringLiteral("column %1").arg(x)));
    }

    void manualClockRunsDueActionsInTimeOrder()
    {
        TManualClock clock;
        QStringList ran;
        clock.schedule(300, [&] { ran << QStringLiteral("b"); });
        const auto cancelled = clock.schedule(100, [&] { ran << QStringLiteral("x"); });
        clock.schedule(100, [&] {
            ran << QStringLiteral("a");
            clock.schedule(50, [&] { ran << QStringLiteral("a2"); });
        });
        clock.cancel(cancelled);
        const qint64 start = clock.msecs();
        clock.advance(299);
        QCOMPARE(ran, (QStringList{u"a"_s, u"a2"_s}));
        clock.advance(1);
        QCOMPARE(ran, (QStringList{u"a"_s, u"a2"_s, u"b"_s}));
        QCOMPARE(clock.msecs() - start, 300);
    }
};

QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
