#pragma once

#include <utility>

#include <QAccessibleWidget>

/// What the program's text controls tell a screen reader in common: the items of a text about a
/// place (characters, words and sentences by the program's own boundary search, lines, the whole
/// text as its one paragraph), for every way the question is asked. A control says what its lines
/// are, which piece of its text a search needs, and which part of it is on view.
class AccessibleText : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    AccessibleText(QWidget *widget, QAccessible::Role role);

    using QAccessibleTextInterface::text;
    using QAccessibleWidget::text;

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                         int *endOffset) const override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    /// The places [first, last] whose characters can have rectangles: outside them
    /// characterRect() is empty. The whole text unless the control shows only a part of it.
    virtual std::pair<int, int> shownRange() const;

protected:
    /// Whether the text may be read (not a password's).
    virtual bool tellsText() const { return true; }
    /// The line `step` lines from the one holding `offset`, as its start and end; {-1, -1} when
    /// there is none. One line holds the whole text unless the control wraps it.
    virtual std::pair<int, int> lineAround(int offset, int step) const;
    /// The piece of the text a search about `offset` looks in, and where it starts: the whole text
    /// unless it is too long to be copied at every question.
    virtual std::pair<QString, int> pieceAbout(int offset) const;

private:
    /// The item of the kind `type` at `offset` (step 0), or the one before (-1) or after (1) it.
    QString around(int offset, QAccessible::TextBoundaryType type, int step, int *startOffset,
                   int *endOffset) const;
};
