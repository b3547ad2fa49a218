#include "browser/tmemoaccessible.h"

#include <algorithm>

#include "browser/tmemo.h"
#include "frame/textboundaries.h"

namespace {

// How far either side of a place the piece of text searched for characters, words and sentences
// reaches: a screen reader asks at every step, and the whole text would be copied each time.
constexpr int PieceReach = 4096;

} // namespace

TMemoAccessible::TMemoAccessible(TMemo *memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

QAccessibleInterface *TMemoAccessible::create(const QString &key, QObject *object)
{
    if (key == u"TMemo" && object && object->isWidgetType())
        return new TMemoAccessible(static_cast<TMemo *>(object));
    return nullptr;
}

TMemo *TMemoAccessible::memo() const
{
    return static_cast<TMemo *>(widget());
}

void *TMemoAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TMemoAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    s.editable = false;
    return s;
}

QString TMemoAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return memo()->toPlainText();
    return QAccessibleWidget::text(t);
}

void TMemoAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex == 0 && memo()->selectionStart() != memo()->selectionEnd()) {
        *startOffset = static_cast<int>(memo()->selectionStart());
        *endOffset = static_cast<int>(memo()->selectionEnd());
    }
}

int TMemoAccessible::selectionCount() const
{
    return memo()->selectionStart() != memo()->selectionEnd() ? 1 : 0;
}
void TMemoAccessible::addSelection(int startOffset, int endOffset)
{
    memo()->setSelection(startOffset, endOffset);
}

void TMemoAccessible::removeSelection(int)
{
    memo()->setSelection(memo()->cursorPosition(), memo()->cursorPosition());
}

void TMemoAccessible::setSelection(int, int startOffset, int endOffset)
{
    memo()->setSelection(startOffset, endOffset);
}

int TMemoAccessible::cursorPosition() const
{
    return static_cast<int>(memo()->cursorPosition());
}
void TMemoAccessible::setCursorPosition(int position)
{
    memo()->setSelection(position, position);
}
QString TMemoAccessible::text(int startOffset, int endOffset) const
{
    return memo()->textRange(startOffset, endOffset);
}

int TMemoAccessible::characterCount() const
{
    return static_cast<int>(memo()->text().size());
}
QRect TMemoAccessible::characterRect(int offset) const
{
    const QRect local = memo()->characterRect(offset);
    if (local.isEmpty())
        return {};
    return QRect(memo()->viewport()->mapToGlobal(local.topLeft()), local.size());
}

int TMemoAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = memo()->viewport()->mapFromGlobal(point);
    if (!memo()->viewport()->rect().contains(local))
        return -1;
    return static_cast<int>(memo()->offsetAt(local));
}

void TMemoAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    memo()->ensureVisible(endIndex);
    memo()->ensureVisible(startIndex);
}

// Lines are the pane's own, as wrapped on screen; characters, words and sentences are found in
// a piece of the text about the place; the paragraph is the whole text.
QString TMemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                                          int *endOffset) const
{
    return around(offset, type, -1, startOffset, endOffset);
}

QString TMemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                                         int *endOffset) const
{
    return around(offset, type, 1, startOffset, endOffset);
}

QString TMemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                                      int *endOffset) const
{
    return around(offset, type, 0, startOffset, endOffset);
}

QString TMemoAccessible::around(int offset, QAccessible::TextBoundaryType type, int step, int *startOffset,
                                int *endOffset) const
{
    const int count = characterCount();
    if (offset == -1) // the text's end
        offset = count;
    else if (offset == -2) // the caret's place
        offset = cursorPosition();
    *startOffset = *endOffset = -1;
    if (offset < 0 || offset > count)
        return {};
    switch (type) {
    case QAccessible::LineBoundary:
        return line(offset, step, startOffset, endOffset);
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        const int from = std::max(offset - PieceReach, 0);
        const int to = std::min(offset + PieceReach, count);
        const auto [start, end] = textItemAround(memo()->textRange(from, to), offset - from, type, step);
        if (start < 0)
            return {};
        *startOffset = from + start;
        *endOffset = from + end;
        return memo()->textRange(*startOffset, *endOffset);
    }
    case QAccessible::ParagraphBoundary:
    case QAccessible::NoBoundary:
        break;
    }
    if (step != 0 || count == 0)
        return {};
    *startOffset = 0;
    *endOffset = count;
    return memo()->textRange(0, count);
}

QString TMemoAccessible::line(int offset, int lines, int *startOffset, int *endOffset) const
{
    const auto [start, end] = memo()->lineAround(offset, lines);
    *startOffset = static_cast<int>(start);
    *endOffset = static_cast<int>(end);
    return memo()->textRange(start, end);
}

QString TMemoAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    (void)offset;
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}
