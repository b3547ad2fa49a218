// The description pane's lines against the toolkit's layout of the whole text as one paragraph,
// over random texts, widths and jumps into the text.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QTest>
#include <QTextLayout>

#include "browser/textlines.h"
#include "support/paragraphlines.h"

namespace {

// Words of random lengths (now and then longer than a line), runs of spaces, tabs and
// punctuation, in Windows-1251 letters.
std::string randomText(std::uint32_t seed, std::size_t bytes, bool longWords)
{
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) {
        const int kind = int(random() % 20);
        if (kind == 0)
            text += std::string(1 + random() % 4, ' ');
        else if (kind == 1)
            text += '\t';
        else if (kind == 2)
            text += ", ";
        else if (kind == 3 && longWords)
            text += std::string(100 + random() % 300, '\xE0' + char(random() % 32)) + ' ';
        else {
            const int letters = 1 + int(random() % 14);
            for (int i = 0; i < letters; ++i)
                text += char(0xC0 + random() % 64);
            text += ' ';
        }
    }
    return text;
}

} // namespace

class TextLinesTest : public QObject {
    Q_OBJECT

private slots:
    void linesAgreeWithTheWholeParagraph_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("longWords");
        for (const int width : {60, 200, 521})
            for (int seed = 1; seed <= 4; ++seed)
                for (const bool longWords : {false, true})
                    QTest::addRow("seed %d, width %d%s", seed, width, longWords ? ", long words" : "")
                        << seed << width << longWords;
    }

    void linesAgreeWithTheWholeParagraph()
    {
        QFETCH(int, seed);
        QFETCH(int, width);
        QFETCH(bool, longWords);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(13);
        font.setBold(true);
        TextLines lines;
        lines.setFont(font, nullptr);
        lines.setWidth(width);
        lines.setText(randomText(std::uint32_t(seed), 30000, longWords));
        const qsizetype length = lines.length();
        const std::vector<qsizetype> expected = paragraphLineStarts(lines.decode(0, length), font, width);
        const auto isLineStart = [&](qsizetype offset) {
            return std::binary_search(expected.begin(), expected.end(), offset);
        };
        const auto next = [&](qsizetype start) {
            const auto it = std::upper_bound(expected.begin(), expected.end(), start);
            return it == expected.end() ? length : *it;
        };

        // From the text's start every line is certain, each one alone and many together.
        std::vector<qsizetype> starts{0};
        for (qsizetype start = 0; (start = lines.lineEnd(start)) < length;)
            starts.push_back(start);
        QCOMPARE(starts, expected);
        for (std::size_t i = 0; i < expected.size(); i += 37) {
            const std::vector<qsizetype> ends = lines.lineEnds(expected[i], 30);
            for (std::size_t k = 0; k < ends.size(); ++k)
                QCOMPARE(ends[k], next(expected[i + k]));
        }

        // Jumps into the text: once a line of the run starts where the paragraph starts one, the
        // lines after it follow the paragraph's; laid out up to the text's start, the run's
        // first line is the paragraph's first.
        std::mt19937 random(std::uint32_t(seed) * 7919u);
        for (int jump = 0; jump < 12; ++jump) {
            const auto offset = qsizetype(random() % std::uint32_t(length));
            const qsizetype line = lines.lineOf(offset);
            QVERIFY(lines.start(line) <= offset && offset < lines.end(line));
            lines.extendDown(40);
            for (int guard = 0; lines.start(0) > 0 && guard < 1000; ++guard)
                lines.reach(-1);
            for (qsizetype i = 0; i + 1 < lines.count(); ++i) {
                QVERIFY(lines.start(i) < lines.start(i + 1));
                if (isLineStart(lines.start(i)) && lines.start(i + 1) != next(lines.start(i)))
                    QFAIL(qPrintable(QStringLiteral("jump to %1: line %2 at %3 ends at %4, not %5")
                                         .arg(offset)
                                         .arg(i)
                                         .arg(lines.start(i))
                                         .arg(lines.start(i + 1))
                                         .arg(next(lines.start(i)))));
            }
            if (lines.start(0) == 0) {
                QCOMPARE(lines.firstIndex(), 0);
                if (!longWords) // among words no longer than a line, the run is the paragraph's
                    for (qsizetype i = 0; i < lines.count(); ++i)
                        QCOMPARE(lines.start(i), expected[std::size_t(i)]);
            }
        }
    }
};

QTEST_MAIN(TextLinesTest)
#include "textlines_test.moc"
