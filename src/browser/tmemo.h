#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>

#include "browser/textlines.h"

/// The description pane: a read-only pane of one long paragraph of Windows-1251 text, wrapped at
/// the pane's width (words longer than a line are broken anywhere), with a vertical scroll bar
/// only. The user scrolls, moves the caret and selects with the keyboard and the mouse, and copies.
///
/// A text that lays out in a few milliseconds is laid out whole (TextLines), and the scroll bar
/// counts its lines exactly. Of a longer one only the lines near the view are laid out, so setting
/// it costs nothing that grows with its size and showing any part of it costs what a screenful
/// costs; the scroll bar counts lines exactly within the lines known and estimated outside them,
/// its bottom always shows the last line, and its range holds while the slider is dragged. A jump
/// far outside the lines known (the scroll bar dragged, Ctrl+End) starts afresh at a word start
/// near the place aimed at.
class TMemo : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TMemo(QWidget *parent = nullptr);
    ~TMemo() override;

    /// Replaces the whole text (Windows-1251 bytes); the view, caret and selection go to its start.
    void setText(std::string text);
    /// The text as stored, Windows-1251 bytes.
    const std::string &text() const { return m_lines.text(); }
    /// The text as shown.
    QString toPlainText() const;
    /// Characters [from, to) as shown.
    QString textRange(qsizetype from, qsizetype to) const;
    bool isReadOnly() const { return true; }

    qsizetype cursorPosition() const { return m_caret; }
    qsizetype selectionStart() const { return std::min(m_anchor, m_caret); }
    qsizetype selectionEnd() const { return std::max(m_anchor, m_caret); }
    QString selectedText() const;
    /// Selects from `anchor` to `position`, the caret at `position`, and brings it into view.
    void setSelection(qsizetype anchor, qsizetype position);
    void selectAll();
    /// Puts the selection on the clipboard (nothing when none is selected).
    void copy();

    /// Where the first line on view starts, and how many lines are laid out (for tests).
    qsizetype topLineStart() const;
    qsizetype laidOutLines() const { return m_lines.count(); }
    /// The start of every line on view, top to bottom.
    std::vector<qsizetype> visibleLineStarts();
    /// The end of the line that starts at `start` (the next line's start).
    qsizetype lineEnd(qsizetype start) const { return m_lines.lineEnd(start); }
    /// The pane's lines, and its view over them.
    TextLines &lines() { return m_lines; }
    /// The places [first, last] of the characters on view.
    std::pair<qsizetype, qsizetype> shownRange();
    /// Where a character is drawn, in the viewport's coordinates (empty when it is not on view).
    QRect characterRect(qsizetype offset);
    /// The character offset nearest a point of the viewport.
    qsizetype offsetAt(QPoint point) { return hitTest(point); }
    /// Scrolls so that the character at `offset` is on view.
    void ensureVisible(qsizetype offset);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    qreal wrapWidth() const;
    int pageLines() const;

    void resetLines();
    /// Puts the line `line` of the lines known at the top of the view.
    void setTop(qsizetype line);
    void layOutWholeText();
    void syncScrollBar();
    void scrollToValue(int value);
    void ensureCaretVisible() { ensureVisible(m_caret); }
    void viewportResized();
    qreal topY() const;

    qsizetype hitTest(QPoint point);
    qreal caretX(qsizetype line, qsizetype offset);
    qsizetype offsetAtX(qsizetype line, qreal x);
    void moveCaret(qsizetype position, bool keepAnchor);
    void moveVertically(qsizetype lines, bool keepAnchor);
    qsizetype wordStart(qsizetype offset) const;
    qsizetype wordEnd(qsizetype offset) const;
    void restartBlink();
    void selectionChangedBy(qsizetype oldStart, qsizetype oldEnd, qsizetype oldCaret);

    TextLines m_lines; ///< the lines, and the view's place among them

    qsizetype m_anchor = 0;
    qsizetype m_caret = 0;
    qreal m_wantedX = -1; ///< the caret's x kept over moves up and down
    bool m_selecting = false;
    bool m_caretOn = false;
    bool m_syncingBar = false;
    QPoint m_dragPoint;
    QBasicTimer m_blink;
    QBasicTimer m_dragScroll;
};
