#include "about/noticeaccessible.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextCursor>
#include <QTextEdit>

#include "about/aboutunit.h"

namespace {

// The toolkit's own interface for a text box cannot be reached to be extended, so the notice has
// one of its own: the same role, name and read-only text, and a state that tells where it lies.
class NoticeAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit NoticeAccessible(QTextEdit *edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    QTextEdit *edit() const { return static_cast<QTextEdit *>(widget()); }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = edit()->isReadOnly();
        state.editable = !edit()->isReadOnly();
        state.multiLine = true;
        state.selectableText = true;
        // The window neither scrolls nor grows, so what lies outside its client area is never seen.
        const QWidget *window = edit()->window();
        const QRect place(edit()->mapTo(window, QPoint(0, 0)), edit()->size());
        if (!place.intersects(window->rect()))
            state.offscreen = true;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return edit()->toPlainText();
        return QAccessibleWidget::text(t);
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        const QTextCursor cursor = edit()->textCursor();
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && cursor.hasSelection()) {
            *startOffset = cursor.selectionStart();
            *endOffset = cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return edit()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = edit()->textCursor();
        cursor.clearSelection();
        edit()->setTextCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        edit()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return edit()->textCursor().position(); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(clamped(position));
        edit()->setTextCursor(cursor);
    }
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = edit()->toPlainText();
        startOffset = std::clamp(startOffset, 0, int(all.size()));
        endOffset = std::clamp(endOffset, startOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(edit()->toPlainText().size()); }
    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(offset));
        QRect rect = edit()->cursorRect(cursor);
        const QString character = text(offset, offset + 1);
        rect.setWidth(
            edit()->fontMetrics().horizontalAdvance(character.isEmpty() ? QStringLiteral(" ") : character));
        return rect.translated(edit()->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint inside = edit()->viewport()->mapFromGlobal(point);
        if (!edit()->viewport()->rect().contains(inside))
            return -1;
        return edit()->cursorForPosition(inside).position();
    }
    // The notice cannot be brought on view: the window does not scroll.
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        (void)startIndex;
        (void)endIndex;
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        (void)offset;
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

private:
    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

} // namespace

QAccessibleInterface *noticeAccessibleFactory(const QString &className, QObject *object)
{
    if (className != u"QTextEdit")
        return nullptr;
    auto *edit = qobject_cast<QTextEdit *>(object);
    if (!edit || !qobject_cast<TAbout *>(edit->window()))
        return nullptr;
    return new NoticeAccessible(edit);
}
