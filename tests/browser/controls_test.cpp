// The main window's own controls on their own: the picture pane's placement, the toggle
// button's picture and the hand-moved clock.

#include <QApplication>
#include <QImage>
#include <QTest>

#include "browser/tbitbtn.h"
#include "browser/tclock.h"
#include "browser/timage.h"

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
template<class Test> QRect boxOf(const QImage &image, const QRect &area, Test test)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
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
        QTest::newRow("map larger than its pane") << QSize(640, 378) << QSize(700, 400) << false << QPoint(0, 0);
        QTest::newRow("map smaller than its pane") << QSize(640, 378) << QSize(300, 200) << false << QPoint(0, 0);
        QTest::newRow("flag 20 wider") << QSize(300, 345) << QSize(320, 345) << true << QPoint(-10, 0);
        QTest::newRow("odd difference, smaller") << QSize(300, 345) << QSize(101, 100) << true << QPoint(99, 122);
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

    void scaledScreenShowsPicturePixelForPixel()
    {
        // At two device pixels a pane pixel, the pane is twice as large in device pixels and the
        // picture keeps its own size, centred in device pixels.
        TImage image;
        image.resize(300, 345);
        image.setBitmap(coordinatePicture(101, 100));
        QCOMPARE(image.pictureRect(2.0), QRectF(0, 0, 50.5, 50));
        image.setCenter(true);
        QCOMPARE(image.pictureRect(2.0), QRectF(249 / 2.0, 295 / 2.0, 50.5, 50));
        QCOMPARE(image.pictureRect(1.0), QRectF(99, 122, 101, 100));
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
        QTest::addColumn<int>("format");
        QTest::newRow("8-bit indices") << 8u << int(QImage::Format_Indexed8);
        QTest::newRow("1-bit indices") << 1u << int(QImage::Format_Mono);
    }

    void palettePictureIsDrawnThroughItsColourTable()
    {
        QFETCH(unsigned, indexBits);
        QFETCH(int, format);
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
        image.resize(width, height);
        image.setBitmap(std::move(bitmap));
        QCOMPARE(int(image.picture().format()), format);
        QCOMPARE(image.picture().constBits(), indices); // a view of the decoded indices, no copy

        const QImage shot = image.grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                QCOMPARE(shot.pixel(x, y), QRgb(table[indexAt(x, y)]));
    }

    void toggleGlyphHasItsBoxes()
    {
        const QImage glyph(QStringLiteral(":/browser/BITBTN1.bmp"));
        QCOMPARE(glyph.size(), QSize(129, 186));
        const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0), blue = qRgb(0, 0, 255);
        auto is = [](QRgb colour) { return [colour](QRgb p) { return (p & 0xFFFFFF) == (colour & 0xFFFFFF); }; };
        const QRect whole(0, 0, 129, 186);
        // Nothing but white, black and blue.
        QVERIFY(boxOf(glyph, whole, [&](QRgb p) { return !is(white)(p) && !is(black)(p) && !is(blue)(p); }).isNull());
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
