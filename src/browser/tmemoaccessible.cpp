#include "browser/tmemoaccessible.h"

#include <algorithm>

#include "browser/tmemo.h"

namespace {

// How far either side of a place the piece of text searched for characters, words and sentences
// reaches.
constexpr int PieceReach = 4096;

} // namespace

TMemoAccessible::TMemoAccessible(TMemo *memo) : AccessibleText(memo, QAccessible::EditableText) {}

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

QAccessible::State TMemoAccessible::state() const
{
    QAccessible::State s = AccessibleText::state();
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
    return AccessibleText::text(t);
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

std::pair<int, int> TMemoAccessible::shownRange() const
{
    const auto [first, last] = memo()->shownRange();
    return {static_cast<int>(first), static_cast<int>(last)};
}

std::pair<int, int> TMemoAccessible::lineAround(int offset, int step) const
{
    const auto [start, end] = memo()->lines().lineAround(offset, step);
    return {static_cast<int>(start), static_cast<int>(end)};
}

std::pair<QString, int> TMemoAccessible::pieceAbout(int offset) const
{
    const int from = std::max(offset - PieceReach, 0);
    const int to = std::min(offset + PieceReach, characterCount());
    return {memo()->textRange(from, to), from};
}
