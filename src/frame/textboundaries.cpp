#include "frame/textboundaries.h"

#include <algorithm>

#include <QTextBoundaryFinder>

namespace {

bool isItemBoundary(const QTextBoundaryFinder &finder, bool graphemes)
{
    if (graphemes)
        return finder.isAtBoundary();
    return finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
}

// The last place at or before `at` where an item (a character, a sentence) starts or ends; the text's start
// at the latest. Every step goes back, so the search ends however the finder answers.
int itemBoundaryAtOrBefore(QTextBoundaryFinder &finder, int at, bool graphemes)
{
    if (at <= 0)
        return 0;
    finder.setPosition(at);
    if (finder.isAtBoundary() && isItemBoundary(finder, graphemes))
        return at;
    for (int last = at;;) {
        const int place = finder.toPreviousBoundary();
        if (place <= 0 || place >= last)
            return 0;
        if (isItemBoundary(finder, graphemes))
            return place;
        last = place;
    }
}

// The first place after `at` where an item starts or ends; the text's end at the latest.
int itemBoundaryAfter(QTextBoundaryFinder &finder, int at, int length, bool graphemes)
{
    if (at >= length)
        return length;
    finder.setPosition(at);
    for (int last = at;;) {
        const int place = finder.toNextBoundary();
        if (place < 0 || place >= length || place <= last)
            return length;
        if (isItemBoundary(finder, graphemes))
            return place;
        last = place;
    }
}

bool startsWord(const QTextBoundaryFinder &finder)
{
    return finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem;
}

// The last place at or before `at` where a word starts; -1 when no word starts there.
int wordStartAtOrBefore(QTextBoundaryFinder &finder, int at)
{
    if (at < 0)
        return -1;
    finder.setPosition(at);
    if (finder.isAtBoundary() && startsWord(finder))
        return at;
    for (int last = at;;) {
        const int place = finder.toPreviousBoundary();
        if (place < 0 || place >= last)
            return -1;
        if (startsWord(finder))
            return place;
        last = place;
    }
}

// The first place at or after `at` where a word starts; -1 when no word starts there.
int wordStartAtOrAfter(QTextBoundaryFinder &finder, int at, int length)
{
    if (at >= length)
        return -1;
    finder.setPosition(at);
    if (finder.isAtBoundary() && startsWord(finder))
        return at;
    for (int last = at;;) {
        const int place = finder.toNextBoundary();
        if (place < 0 || place >= length || place <= last)
            return -1;
        if (startsWord(finder))
            return place;
        last = place;
    }
}

// Words as the word rules find them: letters, digits and what joins them. A run of spaces and
// punctuation is no word of its own: it trails the word before it, as a screen reader's word
// starts have it (one word's start to the next's), and the text before the first word leads it.
std::pair<int, int> wordAround(const QString &text, int at, int step)
{
    const auto length = static_cast<int>(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    const int first = wordStartAtOrAfter(finder, 0, length);
    if (first < 0)
        return {-1, -1};
    // The word that starts at `start`, with what trails it.
    const auto item = [&](int start) {
        const int next = wordStartAtOrAfter(finder, start + 1, length);
        return std::pair(start <= first ? 0 : start, next < 0 ? length : next);
    };
    const int start = std::max(first, wordStartAtOrBefore(finder, std::min(at, length - 1)));
    const auto [from, to] = item(start);
    if (step < 0)
        return from == 0 ? std::pair(-1, -1) : item(wordStartAtOrBefore(finder, from - 1));
    if (step > 0)
        return to >= length ? std::pair(-1, -1) : item(to);
    return {from, to};
}

} // namespace

std::pair<int, int> textItemAround(const QString &text, int at, QAccessible::TextBoundaryType type, int step)
{
    const auto length = static_cast<int>(text.size());
    if (length == 0)
        return {-1, -1};
    if (type == QAccessible::WordBoundary)
        return wordAround(text, std::clamp(at, 0, length), step);
    const bool graphemes = type == QAccessible::CharBoundary;
    QTextBoundaryFinder finder(graphemes ? QTextBoundaryFinder::Grapheme : QTextBoundaryFinder::Sentence,
                               text);
    int start = length, end = length;
    if (at < length || !graphemes) {
        const int inside = std::min(at, length - 1);
        start = itemBoundaryAtOrBefore(finder, inside, graphemes);
        end = itemBoundaryAfter(finder, inside, length, graphemes);
    }
    if (step < 0) {
        if (start == 0)
            return {-1, -1};
        return {itemBoundaryAtOrBefore(finder, start - 1, graphemes), start};
    }
    if (step > 0) {
        if (end >= length)
            return {-1, -1};
        return {end, itemBoundaryAfter(finder, end, length, graphemes)};
    }
    if (start == end)
        return {-1, -1};
    return {start, end};
}
