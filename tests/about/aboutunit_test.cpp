// The About window: what it shows and what it hides, its focus, and its close handler.

#include <QAccessible>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include "about/aboutunit.h"
#include "frame/tapplication.h"
#include "support/standinmain.h"

namespace {

const QColor navy(0, 0, 128);
const QColor yellow(255, 255, 0);

// Stops at the first match, so one pixel is enough. The comparison is exact and ignores alpha: a
// pixel blended at the edge of a letter does not count, only one drawn in the full colour.
bool holdsColour(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

} // namespace

class TAboutTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, and cleanup() after it, so
    // the three rows of labels() each create the two forms again.
    void init()
    {
        Application->CreateForm<TStandInMain>(MainForm);
        Application->CreateForm<TAbout>(About);
    }

    void cleanup() { Application->shutdown(); }

    // The labels' bitmap font is taken in by the time the user looks at the main window, before
    // About is first shown (which then has nothing to wait for); the desktop's own configuration
    // hides it. First of the cases: a font is taken in once in a process.
    void bitmapFontIsTakenInOnceTheMainWindowIsOnView()
    {
        QVERIFY2(!QFontDatabase::families().contains(u"Fixed"_qs),
                 "the desktop's font configuration shows bitmap fonts: nothing to take in");
        MainForm->setVisible(true);
        QTRY_VERIFY_WITH_TIMEOUT(QFontDatabase::families().contains(u"Fixed"_qs), 20000);
        QVERIFY(!About->isVisible());
    }

    void windowSettings()
    {
        QCOMPARE(About->objectName(), u"About"_qs);
        QCOMPARE(About->windowTitle(), u"О программе"_qs);
        QCOMPARE(About->size(), QSize(209, 80));
        // Equal limits leave the user no way to resize the window. Together with the line above
        // they pin it at 209 by 80.
        QCOMPARE(About->minimumSize(), About->maximumSize());
        QCOMPARE(About->windowType(), Qt::Tool);
        QCOMPARE(About->Position(), TPosition::poScreenCenter);
        QCOMPARE(About->palette().color(QPalette::Window), About->palette().color(QPalette::Button));
        QVERIFY(!About->isVisible());
    }

    void labels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<QString>("prefix");
        // How many characters of 8 pixels fit between the label's left edge and the window's right
        // edge at width 209: (209 - 8) / 8 gives 25 for Label1, (209 - 16) / 8 gives 24 for Label2
        // and (209 - 24) / 8 gives 23 for Label3.
        QTest::addColumn<int>("fittingCharacters");
        QTest::newRow("Label1") << u"Label1"_qs << QPoint(8, 8) << u"Странарий, v1.0"_qs << 25;
        QTest::newRow("Label2") << u"Label2"_qs << QPoint(16, 32) << u"Автор: "_qs << 24;
        QTest::newRow("Label3") << u"Label3"_qs << QPoint(24, 56) << u"E-mail "_qs << 23;
    }

    void labels()
    {
        About->setVisible(true); // the fonts of the layout's style sheets are applied from here on
        QFETCH(QString, name);
        QFETCH(QPoint, topLeft);
        QFETCH(QString, prefix);
        QFETCH(int, fittingCharacters);
        auto *label = About->findChild<QLabel *>(name);
        QVERIFY(label);
        const QString text = label->text();
        // The first line is the whole prefix; the others go on after theirs.
        QVERIFY2(text.startsWith(prefix), qPrintable(text));
        QVERIFY2(name == u"Label1" ? text == prefix : text.size() > prefix.size(), qPrintable(text));
        QVERIFY2(text.size() <= fittingCharacters, qPrintable(text));
        QVERIFY(!label->wordWrap());

        // A fixed-pitch font that holds Cyrillic, 8 pixels a character and 13 high: the real
        // family, not a silent fallback; the label itself is 16 high, the text in its middle.
        const QFontInfo info(label->font());
        QCOMPARE(info.family(), u"Fixed"_qs);
        QVERIFY(info.fixedPitch());
        const QFontMetrics metrics(label->font());
        QCOMPARE(metrics.height(), 13);
        QCOMPARE(metrics.averageCharWidth(), 8);
        QCOMPARE(metrics.horizontalAdvance(text), 8 * int(text.size()));
        for (QChar c : text) {
            QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
            QCOMPARE(metrics.horizontalAdvance(c), 8);
        }
        QCOMPARE(label->geometry(), QRect(topLeft, QSize(8 * int(text.size()), 16)));
        QVERIFY(label->alignment() & Qt::AlignVCenter);
        QVERIFY(label->geometry().right() < About->width());
    }

    void noticeIsHeldButNeverSeen()
    {
        About->ensurePolished();
        auto *memo = About->findChild<QTextEdit *>(u"Memo1"_qs);
        QVERIFY(memo);
        memo->ensurePolished();
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->toPlainText(),
                 u"Внимание! Не покупайте эту \nпрограмму с рук. Автор \nпредоставит её вам \n"
                 "СОВЕРШЕННО \nБЕСПЛАТНО !!!"_qs);
        for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
            QVERIFY(block.blockFormat().alignment() & Qt::AlignHCenter);
        QCOMPARE(memo->geometry(), QRect(8, 81, 193, 72));
        QVERIFY(QFontInfo(memo->font()).bold());
        // The notice itself is yellow on navy ...
        const QImage notice = memo->grab().toImage();
        QVERIFY(holdsColour(notice, navy));
        QVERIFY(holdsColour(notice, yellow));

        // ... and none of it reaches the window on view, nor does a scroll bar.
        About->setVisible(true);
        const QImage window = About->grab().toImage();
        QCOMPARE(window.size(), QSize(209, 80));
        QVERIFY(!holdsColour(window, navy));
        QVERIFY(!holdsColour(window, yellow));
        const QRect client = About->rect();
        for (QScrollBar *bar : About->findChildren<QScrollBar *>()) {
            if (bar->isVisibleTo(About))
                QVERIFY(!QRect(bar->mapTo(About, QPoint(0, 0)), bar->size()).intersects(client));
        }
    }

    void focusIsInTheNoticeAndKeysChangeNothing()
    {
        MainForm->setVisible(true);
        About->setVisible(true);
        MainForm->setEnabled(false);
        // Activation comes back from the window system some time after the show, so it is waited
        // for; the focus widget is settled only once the window is active.
        QTRY_VERIFY(About->isActiveWindow());
        auto *memo = About->findChild<QTextEdit *>(u"Memo1"_qs);
        QCOMPARE(QApplication::focusWidget(), memo);

        const QString before = memo->toPlainText();
        // The image is compared as well as the text, to catch what the text cannot tell, such as a
        // scroll or a changed selection.
        const QImage shown = About->grab().toImage();
        QTest::keyClick(memo, Qt::Key_A);
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClick(memo, Qt::Key_Delete);
        QTest::keyClick(memo, Qt::Key_Backspace);
        // A Cyrillic letter has no Latin key to click, so the event is built by hand with key code
        // 0 and the letter as its text.
        QKeyEvent cyrillic(QEvent::KeyPress, 0, Qt::NoModifier, u"ж"_qs);
        QApplication::sendEvent(memo, &cyrillic);
        QCOMPARE(memo->toPlainText(), before);
        QCOMPARE(About->grab().toImage(), shown);
    }

    // A screen reader hears the window as a window named by its caption, and every control in it
    // by a name.
    void screenReaderHearsEveryControlByName()
    {
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(About);
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), u"О программе"_qs);
        QStringList names;
        for (int i = 0; i < window->childCount(); ++i)
            names << window->child(i)->text(QAccessible::Name);
        QCOMPARE(names,
                 (QStringList{u"Странарий, v1.0"_qs, u"Автор: Иван Петров"_qs, u"E-mail ivan@example.com"_qs,
                              u"Примечание"_qs}));
    }

    // The notice lies below the visible area: a screen reader is told it is off screen, while
    // the labels are on view; its text can still be read.
    void noticeIsReportedOffScreen()
    {
        About->setVisible(true);
        QTRY_VERIFY(About->isActiveWindow());
        auto state = [](const char *name) {
            return QAccessible::queryAccessibleInterface(
                       About->findChild<QWidget *>(QString::fromLatin1(name)))
                ->state();
        };
        for (const char *label : {"Label1", "Label2", "Label3"}) {
            QVERIFY2(!state(label).offscreen, label);
            QVERIFY2(!state(label).invisible, label);
        }
        QVERIFY(state("Memo1").offscreen);
        QVERIFY(!state("Memo1").invisible);
        QVERIFY(state("Memo1").readOnly);
        QAccessibleInterface *notice =
            QAccessible::queryAccessibleInterface(About->findChild<QWidget *>(u"Memo1"_qs));
        QCOMPARE(notice->role(), QAccessible::EditableText);
        QCOMPARE(notice->text(QAccessible::Name), u"Примечание"_qs);
        QAccessibleTextInterface *text = notice->textInterface();
        QVERIFY(text);
        QVERIFY(text->text(0, text->characterCount()).startsWith(u"Внимание! Не покупайте"_qs));
        About->hide();
    }

    void closingEnablesTheMainWindowAndKeepsThePlace()
    {
        MainForm->setVisible(true);
        About->setVisible(true);
        MainForm->setEnabled(false);
        QTRY_VERIFY(About->isActiveWindow());
        About->move(30, 40);
        // Read back instead of assuming (30, 40), since a window manager may place the window
        // elsewhere.
        const QPoint left = About->pos();

        About->close();
        QVERIFY(!About->isVisible());
        QVERIFY(MainForm->isEnabled());
        QTRY_VERIFY(MainForm->isActiveWindow());

        // The second showing must leave the window where it was, although its Position is
        // poScreenCenter.
        About->setVisible(true);
        QCOMPARE(About->pos(), left);
    }
};

// Written out because QTEST_MAIN would create a plain QApplication, while the tests create and
// close their forms through Application. The application is declared first and so outlives the
// test object.
int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    TAboutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "aboutunit_test.moc"
