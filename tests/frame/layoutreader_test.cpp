// The layout reader on small layouts: what it builds, and the faults it names.

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "frame/layoutreader.h"
#include "frame/tform.h"

namespace {

QByteArray layoutOf(const QByteArray &widgets)
{
    return "<?xml version=\"1.0\"?><ui version=\"4.0\"><widget class=\"QWidget\" name=\"Root\">"
           "<property "
           "name=\"geometry\"><rect><x>50</x><y>60</y><width>300</width><height>200</height></rect></"
           "property>" +
        widgets + "</widget><tabstops><tabstop>B</tabstop><tabstop> A </tabstop></tabstops></ui>";
}

} // namespace

class LayoutReaderTest : public QObject {
    Q_OBJECT

private slots:
    void buildsOntoTheRootWithTheWindowsOwnControls()
    {
        QWidget root;
        static constexpr ControlClass classes[] = {{"TOwn", makeControl<QPushButton>}};
        LayoutReader reader(&root, classes);
        QVERIFY2(reader.build(layoutOf(
                     "<widget class=\"QLabel\" name=\"A\">"
                     "<property "
                     "name=\"geometry\"><rect><x>1</x><y>2</y><width>30</width><height>40</height></rect></"
                     "property>"
                     "<property name=\"alignment\"><set>Qt::AlignRight|Qt::AlignBottom</set></property>"
                     "<property name=\"textFormat\"><enum>Qt::PlainText</enum></property>"
                     "<property name=\"Tag\" stdset=\"0\"><enum>Qt::ElideMiddle</enum></property>"
                     "</widget>"
                     "<widget class=\"TOwn\" name=\"B\"><property name=\"text\"><string> x "
                     "</string></property></widget>")),
                 qPrintable(reader.errorString()));
        // The root keeps its place: the layout gives its size alone.
        QCOMPARE(root.pos(), QPoint(0, 0));
        QCOMPARE(root.size(), QSize(300, 200));
        QCOMPARE(root.objectName(), u"Root"_qs);
        auto *label = root.findChild<QLabel *>(u"A"_qs);
        QVERIFY(label);
        QCOMPARE(label->geometry(), QRect(1, 2, 30, 40));
        QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignBottom);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->property("Tag").toInt(), int(Qt::ElideMiddle)); // a key of the Qt namespace
        auto *own = root.findChild<QPushButton *>(u"B"_qs);
        QVERIFY(own);
        QCOMPARE(own->text(), u" x "_qs);
        QCOMPARE(reader.tabStops(), (QStringList{u"B"_qs, u"A"_qs}));
    }

    void faultsAreNamedAndLeaveNothingBuilt_data()
    {
        QTest::addColumn<QByteArray>("layout");
        QTest::addColumn<QString>("reason");
        QTest::newRow("truncated") << layoutOf("<widget class=\"QLabel\" name=\"A\">").left(150)
                                   << u"Line 1, column "_qs;
        QTest::newRow("not a layout") << QByteArray("<form/>") << u"The root element <ui> is missing"_qs;
        QTest::newRow("no widget") << QByteArray("<ui/>") << u"The layout has no widget"_qs;
        QTest::newRow("unknown class")
            << layoutOf("<widget class=\"TNone\" name=\"A\"/>") << u"Class TNone not found"_qs;
        QTest::newRow("unknown key")
            << layoutOf("<widget class=\"QLabel\" name=\"A\"><property "
                        "name=\"textFormat\"><enum>Qt::NoSuchFormat</enum></property></widget>")
            << u"Invalid property value Qt::NoSuchFormat"_qs;
        QTest::newRow("bad number") << layoutOf("<widget class=\"QLabel\" name=\"A\"><property "
                                                "name=\"indent\"><number>x1</number></property></widget>")
                                    << u"Invalid number x1"_qs;
        QTest::newRow("missing picture")
            << layoutOf("<widget class=\"QLabel\" name=\"A\"><property "
                        "name=\"pixmap\"><pixmap>:/none.bmp</pixmap></property></widget>")
            << u"Picture :/none.bmp not found"_qs;
        QTest::newRow("unsupported element")
            << layoutOf("<layout class=\"QVBoxLayout\"/>") << u"Element <layout> not supported"_qs;
        QTest::newRow("pixel size not a number")
            << layoutOf("<property name=\"fontPixelSize\" stdset=\"0\"><string>13</string></property>")
            << u"Property fontPixelSize is not a number"_qs;
        QTest::newRow("bad colour role") << layoutOf("<property name=\"palette\"><palette><active><colorrole "
                                                     "role=\"Sky\"/></active></palette></property>")
                                         << u"Invalid colour role Sky"_qs;
    }

    void faultsAreNamedAndLeaveNothingBuilt()
    {
        QFETCH(QByteArray, layout);
        QFETCH(QString, reason);
        QWidget root;
        LayoutReader reader(&root, {});
        QVERIFY(!reader.build(layout));
        QVERIFY2(reader.errorString().startsWith(reason), qPrintable(reader.errorString()));
        QVERIFY(reader.tabStops().isEmpty());
        if (QTest::currentDataTag() == QByteArrayView("truncated") ||
            QTest::currentDataTag() == QByteArrayView("unsupported element"))
            QVERIFY(root.findChildren<QWidget *>().isEmpty()); // read whole before anything is made
    }

    void paletteAndFontSetOnlyWhatTheyName()
    {
        QWidget root;
        LayoutReader reader(&root, {});
        QVERIFY2(reader.build(
                     layoutOf("<property name=\"palette\"><palette><active><colorrole role=\"Window\"><brush "
                              "brushstyle=\"SolidPattern\">"
                              "<color "
                              "alpha=\"128\"><red>1</red><green>2</green><blue>3</blue></color></brush></"
                              "colorrole></active>"
                              "<disabled><colorrole role=\"Text\"><brush "
                              "brushstyle=\"Dense4Pattern\"><color><red>9</red><green>8</green><blue>7</"
                              "blue></color></brush></colorrole></disabled></palette></property>"
                              "<property name=\"font\"><font><family>Liberation "
                              "Mono</family><pointsize>9</pointsize><bold>true</bold></font></property>")),
                 qPrintable(reader.errorString()));
        const QPalette palette = root.palette();
        QCOMPARE(palette.brush(QPalette::Active, QPalette::Window), QBrush(QColor(1, 2, 3, 128)));
        QCOMPARE(palette.brush(QPalette::Disabled, QPalette::Text),
                 QBrush(QColor(9, 8, 7), Qt::Dense4Pattern));
        QCOMPARE(palette.brush(QPalette::Inactive, QPalette::Window),
                 QPalette().brush(QPalette::Inactive, QPalette::Window));
        QVERIFY(root.testAttribute(Qt::WA_SetPalette));
        QCOMPARE(root.font().family(), u"Liberation Mono"_qs);
        QCOMPARE(root.font().pointSize(), 9);
        QVERIFY(root.font().bold());
        QVERIFY(!(root.font().resolveMask() & QFont::StyleResolved));
    }

    // A font's size in pixels is a dynamic property beside the font, which the designer keeps as
    // it is; it comes out as a part of the font, whichever of the two comes first, or as a font
    // of its own where the layout names none.
    void pixelSizeIsAPartOfTheFont_data()
    {
        QTest::addColumn<QByteArray>("properties");
        QTest::addColumn<QString>("family");
        QTest::addColumn<uint>("resolved");
        const QByteArray font =
            "<property name=\"font\"><font><family>Liberation Mono</family></font></property>";
        const QByteArray pixels =
            "<property name=\"fontPixelSize\" stdset=\"0\"><number>13</number></property>";
        const uint familyAndSize = QFont::FamiliesResolved | QFont::SizeResolved;
        QTest::newRow("after the font") << font + pixels << u"Liberation Mono"_qs << familyAndSize;
        QTest::newRow("before the font") << pixels + font << u"Liberation Mono"_qs << familyAndSize;
        QTest::newRow("alone") << pixels << QFont().family() << uint(QFont::SizeResolved);
    }

    void pixelSizeIsAPartOfTheFont()
    {
        QFETCH(QByteArray, properties);
        QFETCH(QString, family);
        QFETCH(uint, resolved);
        QWidget root;
        LayoutReader reader(&root, {});
        QVERIFY2(reader.build(layoutOf(properties)), qPrintable(reader.errorString()));
        QCOMPARE(root.font().pixelSize(), 13);
        QCOMPARE(root.font().family(), family);
        QCOMPARE(root.font().resolveMask(), resolved);
        QVERIFY(root.dynamicPropertyNames().isEmpty());
    }

    // The window's colour: a property of the window, not a palette that its controls take over.
    void colourIsTheWindowsOwn()
    {
        TForm root;
        LayoutReader reader(&root, {});
        QVERIFY2(
            reader.build(layoutOf("<property name=\"Color\" stdset=\"0\"><color alpha=\"255\"><red>0</red>"
                                  "<green>0</green><blue>128</blue></color></property>")),
            qPrintable(reader.errorString()));
        QCOMPARE(root.Color(), QColor(0, 0, 128));
        QVERIFY(!root.testAttribute(Qt::WA_SetPalette));
    }
};

QTEST_MAIN(LayoutReaderTest)
#include "layoutreader_test.moc"
