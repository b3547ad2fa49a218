// The description pane: its lines against the toolkit's own paragraph layout, unbroken runs of
// any length, scrolling a huge text, the keyboard, the mouse, select all and copy, and what a
// screen reader asks of it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

#include "browser/mainunit.h"
#include "browser/tmemo.h"
#include "content/cp1251.h"
#include "support/paragraphlines.h"
#include "support/textanswers.h"

namespace {

std::string cp1251(const char *utf8)
{
    return utf8ToCp1251(utf8).value();
}

// Words of one to fourteen letters in a pseudo-random order, each followed by a space.
std::string words(std::size_t bytes)
{
    static const char *const pool[] = {"Альпы",   "и", "занимают", "две",    "трети", "страны,",
                                       "столица", "—", "Вена;",    "горные", "озёра", "государственный"};
    std::vector<std::string> encoded;
    for (const char *word : pool)
        encoded.push_back(cp1251(word) + ' ');
    std::string text;
    text.reserve(bytes + 32);
    for (std::uint32_t state = 1; text.size() < bytes;) {
        state = state * 1103515245u + 12345u;
        text += encoded[(state >> 16) % encoded.size()];
    }
    return text;
}

// The pane's own lines, one after another from the text's start.
std::vector<qsizetype> paneLineStarts(const TMemo &memo)
{
    std::vector<qsizetype> starts;
    const auto length = static_cast<qsizetype>(memo.text().size());
    qsizetype start = 0;
    do {
        starts.push_back(start);
        start = memo.lineEnd(start);
    } while (start < length);
    return starts;
}

void sendKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(widget, key, modifiers);
}

} // namespace

class TMemoTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TMemo> m_memo;

    TMemo *memo() { return m_memo.get(); }

    // Each line on view ends where the next begins, as laid out on its own; where lines laid
    // out from two places meet (a seam), a line may end short, but never past the next one.
    void checkVisibleLinesFollowOneAnother(bool seamAllowed = false)
    {
        const std::vector<qsizetype> starts = m_memo->visibleLineStarts();
        QVERIFY(!starts.empty());
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
            QVERIFY2(starts[i] < starts[i + 1], "a line on view is empty");
            if (seamAllowed)
                QVERIFY(m_memo->lineEnd(starts[i]) >= starts[i + 1]);
            else
                QCOMPARE(m_memo->lineEnd(starts[i]), starts[i + 1]);
        }
    }

private slots:
    // The control made on its own, outside its window: its accessible interface is the window's
    // list's to install.
    void initTestCase() { installAccessibility(TMainForm::controls()); }

    void init()
    {
        m_memo = std::make_unique<TMemo>();
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(13);
        font.setBold(true);
        m_memo->setFont(font);
        m_memo->resize(529, 185);
        m_memo->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_memo.get()));
    }

    void cleanup() { m_memo.reset(); }

    void linesAreThoseOfOneParagraph_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("words") << QByteArray::fromStdString(words(20000));
        QTest::newRow("a few words, laid out whole") << QByteArray::fromStdString(words(3000));
        QTest::newRow("a word longer than the pane among words")
            << QByteArray::fromStdString(words(3000) + std::string(3000, '\xE6') + ' ' + words(3000));
        QTest::newRow("runs of spaces")
            << QByteArray::fromStdString(words(2000) + std::string(700, ' ') + words(2000));
        QTest::newRow("tabs and a long number")
            << QByteArray::fromStdString("a\tb\t\t" + std::string(900, '7') + " c " + words(3000));
    }

    void linesAreThoseOfOneParagraph()
    {
        QFETCH(QByteArray, text);
        memo()->setText(text.toStdString());
        const qreal width = memo()->viewport()->width() - 8;
        const auto expected =
            paragraphLineStarts(memo()->toPlainText(), memo()->font(), width, memo()->viewport());
        QCOMPARE(paneLineStarts(*memo()), expected);
        // The lines on view, laid out whole or about the view, are the paragraph's too.
        const std::vector<qsizetype> onView = memo()->visibleLineStarts();
        QVERIFY(onView.size() > 5);
        QCOMPARE(onView,
                 std::vector<qsizetype>(expected.begin(), expected.begin() + qsizetype(onView.size())));
    }

    void unbrokenRunsWrapAnywhere_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("seamAllowed");
        QTest::newRow("a word of a million letters") << QByteArray(1'000'000, '\xE6') << false;
        QTest::newRow("a million NUL bytes") << QByteArray(1'000'000, '\0') << false;
        // Spaces hang past a line's end without limit: lines of them are cut at the longest piece
        // laid out, wherever that begins.
        QTest::newRow("a million spaces") << QByteArray(1'000'000, ' ') << true;
    }

    void unbrokenRunsWrapAnywhere()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, seamAllowed);
        memo()->setText(text.toStdString());
        const auto length = static_cast<qsizetype>(text.size());
        QVERIFY(!memo()->grab().isNull());
        checkVisibleLinesFollowOneAnother();

        memo()->setFocus();
        sendKey(memo(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(memo()->cursorPosition(), length);
        QVERIFY(!memo()->grab().isNull());
        checkVisibleLinesFollowOneAnother(seamAllowed);
        const std::vector<qsizetype> starts = memo()->visibleLineStarts();
        QCOMPARE(memo()->lineEnd(starts.back()), length);
        QCOMPARE(memo()->verticalScrollBar()->value(), memo()->verticalScrollBar()->maximum());
        // Only what is on view and near it is laid out.
        QVERIFY(memo()->laidOutLines() < 1000);

        if (text.front() == '\xE6') {
            // Every line but the last holds as many letters as the toolkit's own layout puts on a line.
            const qreal width = memo()->viewport()->width() - 8;
            const auto reference =
                paragraphLineStarts(QString(5000, QChar(0x0436)), memo()->font(), width, memo()->viewport());
            const qsizetype perLine = reference[1] - reference[0];
            QCOMPARE(memo()->lineEnd(starts.front()) - starts.front(), perLine);
            for (std::size_t i = 0; i + 1 < starts.size(); ++i)
                QCOMPARE(starts[i + 1] - starts[i], perLine);
        }
    }

    void scrollBarReachesEveryPartOfAHugeText()
    {
        const std::string text = words(20'000'000);
        const auto length = static_cast<qsizetype>(text.size());
        memo()->setText(text);
        QScrollBar *bar = memo()->verticalScrollBar();
        QVERIFY(bar->maximum() > 100000);

        bar->setValue(bar->maximum());
        checkVisibleLinesFollowOneAnother();
        QCOMPARE(memo()->lineEnd(memo()->visibleLineStarts().back()), length);

        bar->setValue(bar->maximum() / 2);
        const qsizetype middle = memo()->topLineStart();
        QVERIFY(middle > length * 4 / 10 && middle < length * 6 / 10);
        checkVisibleLinesFollowOneAnother();
        // Line by line upwards: each step shows the line before, nothing of the text left out
        // or shown twice.
        qsizetype previousTop = middle;
        for (int i = 0; i < 300; ++i) {
            const qsizetype below = previousTop;
            bar->setValue(bar->value() - 1);
            const qsizetype top = memo()->topLineStart();
            QVERIFY(top < below);
            QVERIFY(below - top <= memo()->lineEnd(top) - top);
            checkVisibleLinesFollowOneAnother(true);
            previousTop = top;
        }

        bar->setValue(0);
        QCOMPARE(memo()->topLineStart(), 0);
        QVERIFY(memo()->laidOutLines() < 10000);
    }

    void scrollBarRangeHoldsWhileDragged_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("exact"); // laid out whole: the range counts every line
        QTest::newRow("3.5 KB") << 3500 << true;
        QTest::newRow("1.7 MB") << 1'700'000 << false;
    }

    void scrollBarRangeHoldsWhileDragged()
    {
        QFETCH(int, bytes);
        QFETCH(bool, exact);
        memo()->setText(words(std::size_t(bytes)));
        const auto length = static_cast<qsizetype>(memo()->text().size());
        QScrollBar *bar = memo()->verticalScrollBar();
        const int maximum = bar->maximum();
        QVERIFY(maximum > 0);
        if (exact) {
            const qreal width = memo()->viewport()->width() - 8;
            const auto lines = static_cast<int>(
                paragraphLineStarts(memo()->toPlainText(), memo()->font(), width, memo()->viewport()).size());
            QCOMPARE(maximum + bar->pageStep(), lines);
        }
        // Down to the bottom and back to the top, the slider held all the while.
        bar->setSliderDown(true);
        std::vector<int> positions;
        for (int i = 1; i <= 40; ++i)
            positions.push_back(maximum * i / 40);
        for (int i = 39; i >= 0; --i)
            positions.push_back(maximum * i / 40);
        for (const int position : positions) {
            bar->setSliderPosition(position);
            QCOMPARE(bar->maximum(), maximum);
            QCOMPARE(bar->value(), position);
            checkVisibleLinesFollowOneAnother(true);
            if (position == maximum)
                QCOMPARE(memo()->lineEnd(memo()->visibleLineStarts().back()), length);
            if (position == 0)
                QCOMPARE(memo()->topLineStart(), 0);
        }
        bar->setSliderPosition(maximum);
        bar->setSliderDown(false);
        // Let go at the bottom: the last line is still on view, and the slider at the bottom.
        QCOMPARE(memo()->lineEnd(memo()->visibleLineStarts().back()), length);
        QCOMPARE(bar->value(), bar->maximum());
        if (exact)
            QCOMPARE(bar->maximum(), maximum);
        // Scrolling line by line keeps a whole text's range.
        for (int i = 0; i < 10; ++i) {
            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            if (exact)
                QCOMPARE(bar->maximum(), maximum);
        }
    }

    void keyboardMovesTheCaretAndSelects_data()
    {
        QTest::addColumn<QList<int>>("keys");  // key | modifiers
        QTest::addColumn<int>("anchorLine");   // -1: the text's end
        QTest::addColumn<int>("anchorColumn"); // -1: the line's last character
        QTest::addColumn<int>("caretLine");
        QTest::addColumn<int>("caretColumn");
        const int shift = int(Qt::ShiftModifier), ctrl = int(Qt::ControlModifier);
        QTest::newRow("right") << QList<int>{Qt::Key_Right} << 0 << 1 << 0 << 1;
        QTest::newRow("shift+right thrice")
            << QList<int>{Qt::Key_Right | shift, Qt::Key_Right | shift, Qt::Key_Right | shift} << 0 << 0 << 0
            << 3;
        QTest::newRow("left collapses a selection to its start")
            << QList<int>{Qt::Key_Right, Qt::Key_Right | shift, Qt::Key_Left} << 0 << 1 << 0 << 1;
        QTest::newRow("ctrl+right to the next word") << QList<int>{Qt::Key_Right | ctrl} << 0 << 9 << 0 << 9;
        QTest::newRow("down") << QList<int>{Qt::Key_Down} << 1 << 0 << 1 << 0;
        QTest::newRow("down and up") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 1 << 0 << 1
                                     << 0;
        QTest::newRow("end") << QList<int>{Qt::Key_End} << 0 << -1 << 0 << -1;
        QTest::newRow("end, home") << QList<int>{Qt::Key_Down, Qt::Key_End, Qt::Key_Home} << 1 << 0 << 1 << 0;
        QTest::newRow("shift+end") << QList<int>{Qt::Key_End | shift} << 0 << 0 << 0 << -1;
        QTest::newRow("page down") << QList<int>{Qt::Key_PageDown} << 11 << 0 << 11 << 0;
        QTest::newRow("page down, page up")
            << QList<int>{Qt::Key_PageDown, Qt::Key_PageUp} << 0 << 0 << 0 << 0;
        QTest::newRow("ctrl+end") << QList<int>{Qt::Key_End | ctrl} << -1 << 0 << -1 << 0;
        QTest::newRow("ctrl+end, ctrl+home")
            << QList<int>{Qt::Key_End | ctrl, Qt::Key_Home | ctrl} << 0 << 0 << 0 << 0;
        QTest::newRow("shift+ctrl+end") << QList<int>{Qt::Key_End | ctrl | shift} << 0 << 0 << -1 << 0;
        QTest::newRow("ctrl+a") << QList<int>{Qt::Key_Down, Qt::Key_A | ctrl} << 0 << 0 << -1 << 0;
        QTest::newRow("enter does nothing") << QList<int>{Qt::Key_Right, Qt::Key_Return} << 0 << 1 << 0 << 1;
    }

    void keyboardMovesTheCaretAndSelects()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, anchorLine);
        QFETCH(int, anchorColumn);
        QFETCH(int, caretLine);
        QFETCH(int, caretColumn);
        memo()->setText(words(4000));
        const std::vector<qsizetype> lines = paneLineStarts(*memo());
        const auto length = static_cast<qsizetype>(memo()->text().size());
        const auto at = [&](int line, int column) -> qsizetype {
            if (line < 0)
                return length;
            const auto start = lines[static_cast<std::size_t>(line)];
            return column < 0 ? memo()->lineEnd(start) - 1 : start + column;
        };
        memo()->setFocus();
        for (const int key : keys)
            sendKey(memo(), Qt::Key(key & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
        const qsizetype anchor = memo()->selectionStart() == memo()->cursorPosition()
            ? memo()->selectionEnd()
            : memo()->selectionStart();
        QCOMPARE(memo()->cursorPosition(), at(caretLine, caretColumn));
        QCOMPARE(anchor, at(anchorLine, anchorColumn));
        // The caret is always on view.
        const std::vector<qsizetype> onView = memo()->visibleLineStarts();
        QVERIFY(memo()->cursorPosition() >= onView.front());
        QVERIFY(memo()->cursorPosition() <= memo()->lineEnd(onView.back()));
    }

    void selectAllAndCopyTakeTheWholeText()
    {
        memo()->setText(words(10'000'000));
        memo()->setFocus();
        sendKey(memo(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(memo()->selectionStart(), 0);
        QCOMPARE(memo()->selectionEnd(), qsizetype(memo()->text().size()));
        sendKey(memo(), Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied.size(), qsizetype(memo()->text().size()));
        QVERIFY(copied == memo()->toPlainText());
    }

    void mouseSelects()
    {
        const std::string text =
            cp1251("Горная страна: почти две трети её территории занимают Альпы. ") + words(3000);
        memo()->setText(text);
        const auto offsetOf = [&](const char *word) { return qsizetype(text.find(cp1251(word))); };

        // A drag from one word to another selects between the two points.
        const QPoint from = memo()->characterRect(offsetOf("страна")).center();
        const QPoint to = memo()->characterRect(offsetOf("Альпы")).center();
        QTest::mousePress(memo()->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(memo()->viewport(), to);
        QTest::mouseRelease(memo()->viewport(), Qt::LeftButton, {}, to);
        QCOMPARE(memo()->selectionStart(), memo()->offsetAt(from));
        QCOMPARE(memo()->cursorPosition(), memo()->offsetAt(to));
        QVERIFY(memo()->selectedText().contains(QStringLiteral("почти две трети")));

        // A double click selects the word under the pointer.
        const QPoint word = memo()->characterRect(offsetOf("территории") + 3).center();
        QTest::mouseDClick(memo()->viewport(), Qt::LeftButton, {}, word);
        QCOMPARE(memo()->selectedText(), QStringLiteral("территории"));
    }

    void screenReaderIsAnsweredAtEveryPlace_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("stride"); // every offset near the ends, then every stride-th
        QTest::newRow("empty") << QByteArray() << 1;
        QTest::newRow("one space") << QByteArray(" ") << 1;
        QTest::newRow("ends in a space") << QByteArray::fromStdString(words(600)) << 1;
        QTest::newRow("sentences")
            << QByteArray::fromStdString(
                   cp1251("Горная страна. Столица — Вена! Почему? Альпы… занимают две трети. "))
            << 1;
        QTest::newRow("leading NUL") << QByteArray::fromStdString(std::string(1, '\0') + words(300)) << 1;
        QTest::newRow("only NUL bytes") << QByteArray(40, '\0') << 1;
        QTest::newRow("a word of a megabyte") << QByteArray(1'000'000, '\xE6') << 4999;
    }

    void screenReaderIsAnsweredAtEveryPlace()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, stride);
        memo()->setText(text.toStdString());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(memo());
        QVERIFY(accessible);
        QAccessibleTextInterface *textInterface = accessible->textInterface();
        QVERIFY(textInterface);
        const int length = textInterface->characterCount();
        QCOMPARE(length, int(text.size()));
        for (int offset = 0; offset <= length;
             offset += (offset < 2000 || offset >= length - 2000) ? 1 : stride) {
            for (const auto kind : EveryBoundaryKind) {
                for (int step = -1; step <= 1; ++step) {
                    const QString fault = boundaryAnswerFault(textInterface, offset, kind, step);
                    QVERIFY2(fault.isEmpty(), qPrintable(fault));
                }
            }
        }
    }

    void screenReaderHearsCharactersWordsAndSentences_data()
    {
        QTest::addColumn<int>("offset"); // -1: the text's end
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("start");
        const int character = QAccessible::CharBoundary, word = QAccessible::WordBoundary,
                  sentence = QAccessible::SentenceBoundary;
        // "Альпы и озёра. Столица — Вена. "
        QTest::newRow("character at 0") << 0 << character << 0 << QStringLiteral("А") << 0;
        QTest::newRow("no character at the end") << -1 << character << 0 << QString() << -1;
        QTest::newRow("character before the end") << -1 << character << -1 << QStringLiteral(" ") << 30;
        QTest::newRow("no character after the end") << -1 << character << 1 << QString() << -1;
        QTest::newRow("word at 2") << 2 << word << 0 << QStringLiteral("Альпы") << 0;
        QTest::newRow("the gap between words") << 5 << word << 0 << QStringLiteral(" ") << 5;
        QTest::newRow("word after the first") << 2 << word << 1 << QStringLiteral(" ") << 5;
        QTest::newRow("nothing before the first word") << 2 << word << -1 << QString() << -1;
        QTest::newRow("word at the end is the last gap") << -1 << word << 0 << QStringLiteral(". ") << 29;
        QTest::newRow("word before the end") << -1 << word << -1 << QStringLiteral("Вена") << 25;
        QTest::newRow("sentence at 3") << 3 << sentence << 0 << QStringLiteral("Альпы и озёра. ") << 0;
        QTest::newRow("sentence after the first")
            << 3 << sentence << 1 << QStringLiteral("Столица — Вена. ") << 15;
        QTest::newRow("sentence at the end")
            << -1 << sentence << 0 << QStringLiteral("Столица — Вена. ") << 15;
        QTest::newRow("sentence before the end")
            << -1 << sentence << -1 << QStringLiteral("Альпы и озёра. ") << 0;
        QTest::newRow("no sentence after the end") << -1 << sentence << 1 << QString() << -1;
    }

    void screenReaderHearsCharactersWordsAndSentences()
    {
        QFETCH(int, offset);
        QFETCH(int, kind);
        QFETCH(int, step);
        QFETCH(QString, expected);
        QFETCH(int, start);
        memo()->setText(cp1251("Альпы и озёра. Столица — Вена. "));
        QAccessibleTextInterface *textInterface =
            QAccessible::queryAccessibleInterface(memo())->textInterface();
        const auto type = QAccessible::TextBoundaryType(kind);
        int s = -2, e = -2;
        const QString found = askAround(textInterface, offset, type, step, &s, &e);
        QCOMPARE(found, expected);
        QCOMPARE(s, start);
        QCOMPARE(e, start < 0 ? -1 : start + int(expected.size()));
    }
};

QTEST_MAIN(TMemoTest)
#include "tmemo_test.moc"
