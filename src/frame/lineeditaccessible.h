#pragma once

#include "frame/accessibletext.h"

class QLineEdit;

/// What a screen reader reads of a one-line text field (the articles list's name editor among
/// them): its text, caret and selection, and characters, words and sentences found by the
/// program's own boundary search, since the toolkit's own, behind its line edits, never ends
/// when asked for the sentence at the end of the text.
class LineEditAccessible : public AccessibleText, public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit *edit);

    /// The accessibility factory of the toolkit's line edits.
    static QAccessibleInterface *create(const QString &className, QObject *object);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString &text) override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

protected:
    /// Whether the field shows its text as it is (not a password's).
    bool tellsText() const override;

private:
    QLineEdit *lineEdit() const;
};
