#include "browser/tmemoaccessible.h"

#include <algorithm>

#include "browser/tmemo.h"

namespace {

// A piece of the pane's text around a place, for the toolkit's search of characters, words and
// sentences, which would otherwise copy the whole text at every step of a screen reader.
class TextPiece : public QAccessibleTextInterface {
public:
    TextPiece(QString text, int cursor) : m_text(std::move(text)), m_cursor(cursor) {}
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return m_cursor; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return m_text.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(m_text.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        return {};
    }

private:
    QString m_text;
    int m_cursor;
};

// How far either side of a place the piece for characters, words and sentences reaches.
constexpr int PieceReach = 4096;

bool inPieces(QAccessible::TextBoundaryType type)
{
    return type == QAccessible::CharBoundary || type == QAccessible::WordBoundary ||
        type == QAccessible::SentenceBoundary;
}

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

template <class Find>
QString TMemoAccessible::inPiece(int offset, int *startOffset, int *endOffset, Find find) const
{
    const int count = characterCount();
    if (offset == -2) // the caret's place
        offset = cursorPosition();
    const int from = std::clamp(offset - PieceReach, 0, count);
    const int to = std::clamp(offset + PieceReach, from, count);
    TextPiece piece(memo()->textRange(from, to), cursorPosition() - from);
    const QString found = find(piece, offset - from, startOffset, endOffset);
    if (*startOffset >= 0)
        *startOffset += from;
    if (*endOffset >= 0)
        *endOffset += from;
    return found;
}

// Lines are the pane's own, as wrapped on screen; characters, words and sentences are the
// toolkit's, found in a piece of the text about the place; the paragraph is the whole text.
QString TMemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                                          int *endOffset) const
{
    if (type == QAccessible::LineBoundary)
        return line(offset, -1, startOffset, endOffset);
    if (!inPieces(type))
        return QAccessibleTextInterface::textBeforeOffset(offset, type, startOffset, endOffset);
    return inPiece(offset, startOffset, endOffset, [&](TextPiece &piece, int at, int *s, int *e) {
        return piece.textBeforeOffset(at, type, s, e);
    });
}

QString TMemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                                         int *endOffset) const
{
    if (type == QAccessible::LineBoundary)
        return line(offset, 1, startOffset, endOffset);
    if (!inPieces(type))
        return QAccessibleTextInterface::textAfterOffset(offset, type, startOffset, endOffset);
    return inPiece(offset, startOffset, endOffset, [&](TextPiece &piece, int at, int *s, int *e) {
        return piece.textAfterOffset(at, type, s, e);
    });
}

QString TMemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                                      int *endOffset) const
{
    if (type == QAccessible::LineBoundary)
        return line(offset, 0, startOffset, endOffset);
    if (!inPieces(type))
        return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
    return inPiece(offset, startOffset, endOffset, [&](TextPiece &piece, int at, int *s, int *e) {
        return piece.textAtOffset(at, type, s, e);
    });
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
