#pragma once

#include <QAccessibleWidget>

class TMemo;

/// What a screen reader reads of the description pane: its text, caret and selection, and its
/// lines as wrapped on screen.
class TMemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TMemoAccessible(TMemo *memo);

    /// The accessibility factory of the pane's class.
    static QAccessibleInterface *create(const QString &key, QObject *object);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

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
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                         int *endOffset) const override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    TMemo *memo() const;
    /// The item of the kind `type` at `offset` (step 0), or the one before (-1) or after (1) it.
    QString around(int offset, QAccessible::TextBoundaryType type, int step, int *startOffset,
                   int *endOffset) const;
    QString line(int offset, int lines, int *startOffset, int *endOffset) const;
};
