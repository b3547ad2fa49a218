#include "frame/lineeditaccessible.h"

#include <algorithm>

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

LineEditAccessible::LineEditAccessible(QLineEdit *edit) : AccessibleText(edit, QAccessible::EditableText)
{
    // The field tells of a caret that moves alone, but of one that moves with a selection only
    // that the selection changed: a screen reader hears every move of the caret.
    QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit, [edit](int, int position) {
        if (!QAccessible::isActive() || !edit->hasSelectedText())
            return;
        QAccessibleTextCursorEvent event(edit, position);
        QAccessible::updateAccessibility(&event);
    });
}

QAccessibleInterface *LineEditAccessible::create(const QString &className, QObject *object)
{
    if (className == u"QLineEdit" && object && object->isWidgetType())
        return new LineEditAccessible(static_cast<QLineEdit *>(object));
    return nullptr;
}

QLineEdit *LineEditAccessible::lineEdit() const
{
    return static_cast<QLineEdit *>(widget());
}

bool LineEditAccessible::tellsText() const
{
    return lineEdit()->echoMode() == QLineEdit::Normal;
}

void *LineEditAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return AccessibleText::interface_cast(type);
}

QAccessible::State LineEditAccessible::state() const
{
    QAccessible::State s = AccessibleText::state();
    s.selectableText = true;
    if (lineEdit()->isReadOnly())
        s.readOnly = true;
    else
        s.editable = true;
    if (!tellsText())
        s.passwordEdit = true;
    return s;
}

QString LineEditAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return tellsText() ? lineEdit()->text() : QString();
    QString name = AccessibleText::text(t);
    if (t == QAccessible::Name && name.isEmpty())
        name = lineEdit()->placeholderText();
    return name;
}

void LineEditAccessible::setText(QAccessible::Text t, const QString &text)
{
    if (t != QAccessible::Value) {
        AccessibleText::setText(t, text);
        return;
    }
    if (!lineEdit()->isReadOnly())
        lineEdit()->setText(text);
}

void LineEditAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex == 0 && lineEdit()->hasSelectedText()) {
        *startOffset = lineEdit()->selectionStart();
        *endOffset = lineEdit()->selectionEnd();
    }
}

int LineEditAccessible::selectionCount() const
{
    return lineEdit()->hasSelectedText() ? 1 : 0;
}

void LineEditAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void LineEditAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        lineEdit()->deselect();
}

void LineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        lineEdit()->setSelection(startOffset, endOffset - startOffset);
}

int LineEditAccessible::cursorPosition() const
{
    return lineEdit()->cursorPosition();
}

void LineEditAccessible::setCursorPosition(int position)
{
    lineEdit()->setCursorPosition(position);
}

QString LineEditAccessible::text(int startOffset, int endOffset) const
{
    const QString whole = lineEdit()->text();
    const qsizetype from = std::clamp<qsizetype>(startOffset, 0, whole.size());
    const qsizetype to = std::clamp<qsizetype>(endOffset, from, whole.size());
    if (!tellsText())
        return {};
    return whole.mid(from, to - from);
}

int LineEditAccessible::characterCount() const
{
    return static_cast<int>(lineEdit()->text().size());
}

QRect LineEditAccessible::characterRect(int offset) const
{
    // Where the field lays out its text: its contents less the margins, the text scrolled as far
    // as the character nearest its left edge (to that character, not to the pixel, when it is
    // scrolled: the field does not tell how far).
    QLineEdit *edit = lineEdit();
    const QString shown = edit->displayText();
    if (offset < 0 || offset >= shown.size())
        return {};
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->contentsRect();
    const QRect contents = edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
    const QFontMetrics metrics(edit->font());
    const int left = metrics.horizontalAdvance(shown.left(offset));
    const int width = metrics.horizontalAdvance(shown.mid(offset, 1));
    // The field keeps a margin of two pixels either side of its text.
    int x = contents.left() + 2 + left;
    const int start = edit->cursorPositionAt(QPoint(contents.left() + 2, contents.center().y()));
    if (start > 0)
        x -= metrics.horizontalAdvance(shown.left(start));
    const QRect local(x, contents.top() + (contents.height() - metrics.height()) / 2, std::max(1, width),
                      metrics.height());
    return QRect(edit->mapToGlobal(local.topLeft()), local.size());
}

int LineEditAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = lineEdit()->mapFromGlobal(point);
    if (!lineEdit()->rect().contains(local))
        return -1;
    return lineEdit()->cursorPositionAt(local);
}

void LineEditAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    lineEdit()->setCursorPosition(endIndex);
    lineEdit()->setCursorPosition(startIndex);
}

void LineEditAccessible::deleteText(int startOffset, int endOffset)
{
    if (lineEdit()->isReadOnly() || startOffset >= endOffset)
        return;
    lineEdit()->setSelection(startOffset, endOffset - startOffset);
    lineEdit()->del();
}

void LineEditAccessible::insertText(int offset, const QString &text)
{
    if (lineEdit()->isReadOnly())
        return;
    lineEdit()->setCursorPosition(offset);
    lineEdit()->insert(text);
}

void LineEditAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    if (lineEdit()->isReadOnly())
        return;
    lineEdit()->setSelection(startOffset, endOffset - startOffset);
    lineEdit()->insert(text);
}
