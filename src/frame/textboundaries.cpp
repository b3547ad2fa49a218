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

// The last place at or before `at` where an item (a character, a word or the gap between words, a
// sentence) starts or ends; the text's start at the latest. Every step goes back, so the search
// ends however the finder answers.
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

} // namespace

std::pair<int, int> textItemAround(const QString &text, int at, QAccessible::TextBoundaryType type, int step)
{
    const auto length = static_cast<int>(text.size());
    if (length == 0)
        return {-1, -1};
    const bool graphemes = type == QAccessible::CharBoundary;
    QTextBoundaryFinder finder(graphemes                               ? QTextBoundaryFinder::Grapheme
                                   : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                       : QTextBoundaryFinder::Sentence,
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
