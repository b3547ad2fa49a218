#pragma once

#include "frame/accessibletext.h"

class TMemo;

/// What a screen reader reads of the description pane: its text, caret and selection, and its
/// lines as wrapped on screen.
class TMemoAccessible : public AccessibleText {
public:
    explicit TMemoAccessible(TMemo *memo);

    /// The accessibility factory of the pane's class.
    static QAccessibleInterface *create(const QString &key, QObject *object);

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

    std::pair<int, int> shownRange() const override;

protected:
    /// The pane's own lines, as wrapped on screen.
    std::pair<int, int> lineAround(int offset, int step) const override;
    /// A piece of the text about the place: a screen reader asks at every step, and the whole
    /// text would be copied each time.
    std::pair<QString, int> pieceAbout(int offset) const override;

private:
    TMemo *memo() const;
};
