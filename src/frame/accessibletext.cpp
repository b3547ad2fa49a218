#include "frame/accessibletext.h"

#include "frame/textboundaries.h"

AccessibleText::AccessibleText(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

void *AccessibleText::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString AccessibleText::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                                         int *endOffset) const
{
    return around(offset, type, -1, startOffset, endOffset);
}

QString AccessibleText::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                                        int *endOffset) const
{
    return around(offset, type, 1, startOffset, endOffset);
}

QString AccessibleText::textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                                     int *endOffset) const
{
    return around(offset, type, 0, startOffset, endOffset);
}

QString AccessibleText::attributes(int offset, int *startOffset, int *endOffset) const
{
    (void)offset;
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

std::pair<int, int> AccessibleText::shownRange() const
{
    return {0, characterCount()};
}

std::pair<int, int> AccessibleText::lineAround(int offset, int step) const
{
    (void)offset;
    const int count = characterCount();
    if (step != 0 || count == 0)
        return {-1, -1};
    return {0, count};
}

std::pair<QString, int> AccessibleText::pieceAbout(int offset) const
{
    (void)offset;
    return {text(0, characterCount()), 0};
}

QString AccessibleText::around(int offset, QAccessible::TextBoundaryType type, int step, int *startOffset,
                               int *endOffset) const
{
    *startOffset = *endOffset = -1;
    if (!tellsText()) // a password tells nothing of its words
        return {};
    const int count = characterCount();
    if (offset == -1) // the text's end
        offset = count;
    else if (offset == -2) // the caret's place
        offset = cursorPosition();
    if (offset < 0 || offset > count)
        return {};
    std::pair<int, int> found{-1, -1};
    switch (type) {
    case QAccessible::LineBoundary:
        found = lineAround(offset, step);
        break;
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        const auto [piece, from] = pieceAbout(offset);
        const auto [start, end] = textItemAround(piece, offset - from, type, step);
        if (start >= 0)
            found = {from + start, from + end};
        break;
    }
    case QAccessible::ParagraphBoundary:
    case QAccessible::NoBoundary:
        // The whole text is one paragraph, with nothing before or after it.
        if (step == 0 && count > 0)
            found = {0, count};
        break;
    }
    if (found.first < 0)
        return {};
    *startOffset = found.first;
    *endOffset = found.second;
    return text(found.first, found.second);
}
