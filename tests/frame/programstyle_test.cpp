// The program's style, seen in grabbed controls: a push button that holds the focus shows it, and a
// group's frame leaves the inside in the group's own colour.

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include "frame/programstyle.h"
#include "layout/groupboxcaption.h"

using namespace Qt::StringLiterals;

namespace {

const QColor Navy(0, 0, 128);

QFont pixelFont(const QString &family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

/// The pixels where two images of one size differ, as a set of points.
QList<QPoint> differences(const QImage &a, const QImage &b)
{
    QList<QPoint> points;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                points << QPoint(x, y);
    return points;
}

} // namespace

class ProgramStyleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(new ProgramStyle); }

    // The focus shows as a dotted rectangle 3 pixels inside the button, whether the keyboard or
    // the program put it there, on a plain button, one with a font of its own (as the layouts
    // give), and the default button.
    void focusedButtonShowsADottedRectangle_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::newRow("plain, by the program") << QString() << false << Qt::OtherFocusReason;
        QTest::newRow("plain, by Tab") << QString() << false << Qt::TabFocusReason;
        QTest::newRow("own font") << u"Terminus (TTF)"_s << false << Qt::OtherFocusReason;
        QTest::newRow("default button") << QString() << true << Qt::MouseFocusReason;
    }

    void focusedButtonShowsADottedRectangle()
    {
        QFETCH(QString, family);
        QFETCH(bool, isDefault);
        QFETCH(Qt::FocusReason, reason);
        QWidget window;
        window.resize(300, 100);
        auto *button = new QPushButton(u"Статьи"_s, &window);
        button->setObjectName(u"Button"_s);
        if (!family.isEmpty())
            button->setFont(pixelFont(family, 13, false));
        button->setGeometry(10, 10, 100, 35);
        button->setDefault(isDefault);
        auto *other = new QPushButton(u"Выход"_s, &window);
        other->setGeometry(10, 50, 100, 35);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        other->setFocus(Qt::OtherFocusReason);
        const QImage without = button->grab().toImage();
        button->setFocus(reason);
        QTRY_VERIFY(button->hasFocus());
        const QImage with = button->grab().toImage();

        // Besides what the desktop's style draws for a focused button, the rectangle: every
        // other pixel of its outline in the text colour.
        const QRect outline(QPoint(3, 3), QPoint(button->width() - 4, button->height() - 4));
        const QRgb ink = button->palette().color(QPalette::Active, QPalette::WindowText).rgb();
        int inked = 0;
        for (const QPoint &p : differences(without, with)) {
            const bool onEdge = p.x() == outline.left() || p.x() == outline.right() ||
                p.y() == outline.top() || p.y() == outline.bottom();
            if (onEdge && outline.contains(p) && with.pixel(p) == ink)
                ++inked;
        }
        const int perimeter = 2 * (outline.width() + outline.height()) - 4;
        QVERIFY2(inked >= perimeter / 2 - 4,
                 qPrintable(QStringLiteral("%1 of %2").arg(inked).arg(perimeter)));
    }

    // A group box on its own navy, with its caption: everything inside the frame line is navy,
    // with nothing shaded, the frame itself is drawn, and its top line stops short of the caption.
    void groupInsideIsItsOwnColour()
    {
        QGroupBox group(u"Флаг"_s);
        group.setObjectName(u"GroupBox1"_s);
        QPalette palette = group.palette();
        palette.setColor(QPalette::Window, Navy);
        palette.setColor(QPalette::WindowText, Qt::red);
        group.setPalette(palette);
        group.setAutoFillBackground(true);
        group.setFont(pixelFont(u"Liberation Sans"_s, 16, true));
        group.resize(329, 385);
        const QImage shot = group.grab().toImage();

        // The frame: a column of other colours near the left edge, and a row near the bottom.
        auto columnOfFrame = [&](int x) {
            for (int y = 100; y < 300; ++y)
                if (shot.pixelColor(x, y) == Navy)
                    return false;
            return true;
        };
        int left = 0;
        while (left < 10 && !columnOfFrame(left))
            ++left;
        QVERIFY2(left < 10, "no frame line at the left");
        int right = shot.width() - 1;
        while (right > shot.width() - 10 && !columnOfFrame(right))
            --right;
        QVERIFY2(right > shot.width() - 10, "no frame line at the right");
        // Inside it, from below the caption to above the bottom line, nothing but navy.
        const QRect inside(QPoint(left + 2, 30), QPoint(right - 2, shot.height() - 8));
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (shot.pixelColor(x, y) != Navy)
                    QFAIL(qPrintable(
                        QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(shot.pixelColor(x, y).name())));

        // The caption, red on navy; on the top line's row, from a pixel before it to a pixel after
        // it, nothing of the line's light or dark grey.
        QRect caption;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y).red() > 150 && shot.pixelColor(x, y).green() < 100)
                    caption |= QRect(x, y, 1, 1);
        QVERIFY2(caption.width() > 20, "no caption");
        int lineRow = 0;
        while (lineRow < 30 && shot.pixelColor(shot.width() / 2, lineRow) == Navy)
            ++lineRow;
        QVERIFY2(lineRow < 30, "no top line");
        for (int x = caption.left() - 1; x <= caption.right() + 1; ++x)
            QVERIFY2(shot.pixelColor(x, lineRow).green() < 100,
                     qPrintable(QStringLiteral("the line runs through the caption at x %1").arg(x)));
    }

    // The caption is drawn inside the place the database builder keeps the panes' pictures clear
    // of: every pixel of its text, descenders too, lies in the rows GroupBoxCaption gives.
    void captionStaysInItsPlace_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::newRow("11") << 11;
        QTest::newRow("16, as the layouts give") << 16;
        QTest::newRow("24") << 24;
    }
    void captionStaysInItsPlace()
    {
        QFETCH(int, pixels);
        QGroupBox group(u"Герб"_s);
        QPalette palette = group.palette();
        palette.setColor(QPalette::Window, Navy);
        palette.setColor(QPalette::WindowText, Qt::red);
        group.setPalette(palette);
        group.setAutoFillBackground(true);
        group.setFont(pixelFont(u"Liberation Sans"_s, pixels, true));
        group.resize(305, 385);
        const QImage shot = group.grab().toImage();
        int top = -1, bottom = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y).red() > 100 && shot.pixelColor(x, y).green() < 100) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
        QVERIFY2(top >= 0, "no caption");
        QCOMPARE_GE(top, GroupBoxCaption::Top);
        QCOMPARE_LT(bottom, GroupBoxCaption::bottom(group.font()));
    }
};

QTEST_MAIN(ProgramStyleTest)
#include "programstyle_test.moc"
